#include "shell/file_types.h"

void RegisterFileAssociations() {}
