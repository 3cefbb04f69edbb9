#include "shell/scheduler.h"

void CheckScheduledEvents() {}
void EndScheduledEvent() {}
void ShowScheduler() {}
