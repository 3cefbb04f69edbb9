// The dialog layout audit. Filled in later. UI thread.
#pragma once

// The handler of IDM_AUDIT_LAYOUT.
void RunLayoutAudit();
