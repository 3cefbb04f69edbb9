// File types in the user's registry classes (Wine's registry): the 49
// extensions, the ProgID and its quoted command, foreign ProgIDs taken over
// on register and left alone on unregister, an extension key with subkeys,
// and one notice to the shell per run.
#include <gtest/gtest.h>
#include <windows.h>

#include "shell/file_types.h"

namespace {

int gNotices = 0;

std::wstring DefaultValue(const std::wstring& key)
{
    wchar_t value[512] = {};
    LONG size = sizeof value;
    if (RegQueryValueW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + key).c_str(), value, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return value;
}

void SetDefault(const std::wstring& key, const std::wstring& value)
{
    RegSetValueW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + key).c_str(), REG_SZ, value.c_str(),
                 DWORD(value.size() * sizeof(wchar_t)));
}

void RemoveAll()
{
    for (const wchar_t* extension : gFileTypeExtensions)
        RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Classes\\") + extension).c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Velmora.AudioFile");
}

class FileTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll();
        gNotices = 0;
        SetAssocChangedHook([] { ++gNotices; });
    }
    void TearDown() override
    {
        RemoveAll();
        SetAssocChangedHook(nullptr);
    }
};

}  // namespace

TEST_F(FileTypes, RegisteringWritesEveryExtensionTheProgIdAndItsQuotedCommand)
{
    RegisterFileAssociations();
    for (const wchar_t* extension : gFileTypeExtensions) {
        EXPECT_EQ(DefaultValue(extension), L"Velmora.AudioFile");
        EXPECT_TRUE(IsAssociatedWithProgram(extension));
    }
    EXPECT_EQ(DefaultValue(L"Velmora.AudioFile"), L"Velmora Audio File");
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    EXPECT_EQ(DefaultValue(L"Velmora.AudioFile\\shell\\open\\command"), L"\"" + std::wstring(exe) + L"\" \"%1\"");
    EXPECT_EQ(gNotices, 1);
    // A second run finds everything in place: nothing written, nothing told.
    SetDefault(L"Velmora.AudioFile\\shell\\open\\command", L"moved");
    RegisterFileAssociations();
    EXPECT_EQ(DefaultValue(L"Velmora.AudioFile\\shell\\open\\command"), L"moved");
    EXPECT_EQ(gNotices, 1);
}

TEST_F(FileTypes, ForeignProgIdsAreTakenOverAndLeftAloneOnUnregister)
{
    SetDefault(L".mp3", L"OtherPlayer.mp3");
    SetDefault(L".flac", L"velmora.audiofile");  // case matters
    EXPECT_FALSE(IsAssociatedWithProgram(L".mp3"));
    EXPECT_FALSE(IsAssociatedWithProgram(L".flac"));
    RegisterFileAssociations();
    EXPECT_EQ(DefaultValue(L".mp3"), L"Velmora.AudioFile");
    EXPECT_EQ(DefaultValue(L".flac"), L"Velmora.AudioFile");

    SetDefault(L".ogg", L"OtherPlayer.ogg");
    gNotices = 0;
    UnregisterFileAssociations();
    EXPECT_EQ(DefaultValue(L".ogg"), L"OtherPlayer.ogg");
    EXPECT_EQ(DefaultValue(L".mp3"), L"<missing>");
    EXPECT_EQ(DefaultValue(L".wav"), L"<missing>");
    EXPECT_EQ(DefaultValue(L"Velmora.AudioFile"), L"Velmora Audio File");  // the ProgID stays
    EXPECT_EQ(gNotices, 1);
    UnregisterFileAssociations();
    EXPECT_EQ(gNotices, 1);
}

TEST_F(FileTypes, UnregisteringDissociatesAnExtensionWithSubkeys)
{
    RegisterFileAssociations();
    SetDefault(L".mp3\\OpenWithProgids", L"");
    UnregisterFileAssociations();
    EXPECT_FALSE(IsAssociatedWithProgram(L".mp3"));
    EXPECT_EQ(DefaultValue(L".mp3\\OpenWithProgids"), L"");  // the shell's own key stays
}
