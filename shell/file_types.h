// File-type registration in the user's registry classes.
#pragma once

void RegisterFileAssociations();
