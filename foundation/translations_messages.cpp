// Run-time messages and spoken announcements.
#include "foundation/localisation.h"

// Several keys here, such as "Saved preset" and "3D Audio Error", also appear in kOptions with
// different French texts. Which text a key finally carries depends on AddTranslationEntries and on
// the order in which the Add functions are called. Rows with a null third field have no French
// text of their own.
static const TranslationEntry kMessages[] = {
    {"Failed to initialize BASS audio library.", L"Failed to initialize BASS audio library.",
     L"Échec de l'initialisation de la bibliothèque audio BASS."},
    {"Error", L"Error", L"Erreur"},
    {"E&xit", L"E&xit", L"&Quitter"},
    {"(No presets saved)", L"(No presets saved)", L"(Aucun préréglage enregistré)"},
    {"&Delete preset", L"&Delete preset", L"&Supprimer un préréglage"},
    {"&Save current as new preset...", L"&Save current as new preset...",
     L"&Enregistrer comme nouveau préréglage..."},
    {"Saved preset", L"Saved preset", L"Préréglage enregistré"},
    {"Save Effect Preset", L"Save Effect Preset", L"Enregistrer un préréglage d'effets"},
    {"Preset &name:", L"Preset &name:", L"&Nom du préréglage :"},
    {"3D Audio Error", L"3D Audio Error", L"Erreur audio 3D"},
    // Spoken in English in both languages.
    {"Effects activated", L"Effects activated", nullptr},
};

// Hands the whole table over in one call, with no count passed, so a row added above needs nothing
// else changed.
void AddMessageTranslations() { AddTranslationEntries(kMessages); }
