// The Options dialog's pages, labels and hints, and the messages of the
// application shell.
#include "foundation/localisation.h"

static const TranslationEntry kOptions[] = {
    {"Speech", L"Speech", L"Voix"},
    {"Language", L"Language", L"Langue"},
    {"Lan&guage:", L"Lan&guage:", L"Lan&gue :"},
    // The recorder takes brace placeholders, so the hint shows those rather
    // than the strftime letters of its key.
    {"(Uses strftime format: %Y=year, %m=month, %d=day, %H=hour, %M=min, %S=sec)",
     L"(Available: {year}, {month}, {day}, {hour}, {minute}, {second})",
     L"(Disponibles : {année}, {mois}, {jour}, {heure}, {minute}, {seconde})"},
    {"Could not reset the order", L"Could not reset the order", L"Impossible de r\u00e9initialiser l'ordre"},
    {"Failed to register window class.", L"Failed to register window class.",
     L"Échec de l'enregistrement de la classe de fenêtre."},
    {"Failed to create window.", L"Failed to create window.", L"Échec de la création de la fenêtre."},
};

void AddOptionsTranslations() { AddTranslationEntries(kOptions); }
