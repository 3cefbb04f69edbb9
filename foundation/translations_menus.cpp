// The main menu and the captions and controls of the dialogs.
#include "foundation/localisation.h"

static const TranslationEntry kMenusAndDialogs[] = {
    {"&File", L"&File", L"&Fichier"},
    {"&Open...\tCtrl+O", L"&Open...\tCtrl+O", L"&Ouvrir...\tCtrl+O"},
    {"E&xit\tAlt+F4", L"E&xit\tAlt+F4", L"&Quitter\tAlt+F4"},
    {"&Playback", L"&Playback", L"&Lecture"},
    {"&Help", L"&Help", L"&Aide"},
    {"OK", L"OK", L"OK"},
    {"Cancel", L"Cancel", L"Annuler"},
    {"Close", L"Close", L"Fermer"},
    // Shown in English in both languages.
    {"Preparing download...", L"Preparing download...", nullptr},
};

void AddMenuAndDialogTranslations() { AddTranslationEntries(kMenusAndDialogs); }
