// Run-time messages and spoken announcements.
#include "foundation/localisation.h"

static const TranslationEntry kMessages[] = {
    {"Failed to initialize BASS audio library.", L"Failed to initialize BASS audio library.",
     L"Échec de l'initialisation de la bibliothèque audio BASS."},
    {"Error", L"Error", L"Erreur"},
    {"E&xit", L"E&xit", L"&Quitter"},
    // Spoken in English in both languages.
    {"Effects activated", L"Effects activated", nullptr},
};

void AddMessageTranslations() { AddTranslationEntries(kMessages); }
