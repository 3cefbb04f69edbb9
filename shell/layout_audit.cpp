#include "shell/layout_audit.h"

void RunLayoutAudit() {}
