// uses: desktop_and_sink
// Taking files, folders and the clipboard into the playlist, on real folders
// and the real clipboard.
#include <gtest/gtest.h>

#include "scratch_folder.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/app_window.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "playback/open_errors.h"
#include "playback/playlist.h"
#include "foundation/text.h"
#include "shell/clipboard.h"
#include "shell/folder_scan.h"
#include "shell/media_types.h"
#include "shell/open_dialogs.h"
#include "shell/playlist_intake.h"

namespace {

using Entries = std::vector<std::wstring>;

int SwallowBox(const std::wstring&, UINT) { return IDOK; }

// Takes the vector by value and returns it sorted, so two lists compare equal whatever order the
// folder listing produced.
Entries Sorted(Entries entries)
{
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Each test starts with a fresh scratch folder, an empty playlist, no current item and LoadFolder
// off. These are process-wide globals, so resetting them here stops one test's playlist or setting
// from leaking into the next.
class Intake : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = scratch::FreshFolder(L"intake.scratch");
        // An ASSERT in SetUp stops the test before any step writes into a folder that does not
        // exist.
        ASSERT_NE(GetFileAttributesW(root_.c_str()), INVALID_FILE_ATTRIBUTES);
        // Opening fails without an audio engine; its boxes must not block.
        SetPlayerMessageBoxHook(SwallowBox);
        // The current index is cleared after the playlist so it never points past an empty list.
        ReplacePlaylist({});
        SetCurrentIndex(-1);
        gLoadFolder = false;
    }
    void TearDown() override
    {
        // The box hook is cleared so tests outside this fixture see the player's boxes again.
        SetPlayerMessageBoxHook(nullptr);
        scratch::RemoveTree(root_);
    }

    // Creates every missing folder along the relative path. If the folder already exists, the
    // failure result is ignored and the path is still returned.
    std::wstring Folder(const std::wstring& relative)
    {
        std::wstring path = root_ + L"\\" + relative;
        SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
        return path;
    }
    // CREATE_ALWAYS makes a new file or overwrites one, always ending with exactly the given
    // bytes. The default single byte makes the file non-empty. The parent folder must already
    // exist.
    std::wstring File(const std::wstring& relative, const std::string& bytes = "x")
    {
        std::wstring path = root_ + L"\\" + relative;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // EXPECT rather than ASSERT lets the test continue. The path is narrowed one unit at a
        // time, which reads correctly only for ASCII paths.
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << std::string(path.begin(), path.end());
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        return path;
    }

    std::wstring root_;
};

}  // namespace

// The accepted list holds 18 strings but only 17 distinct extensions, because .MP3 repeats .mp3 in
// upper case. That is why the count check below is 17. Upper and mixed case (.MP3, .Dsf) are both
// taken.
TEST(PlayableExtensions, OnlyTheSeventeenAudioTypesAndNoPlaylistOrVideo)
{
    for (const wchar_t* e : {L".mp3", L".MP3", L".wav", L".ogg", L".oga", L".flac", L".m4a", L".m4b", L".wma", L".aac",
                             L".opus", L".aiff", L".ape", L".wv", L".mid", L".midi", L".dff", L".Dsf"})
        EXPECT_TRUE(IsPlayableExtension(e)) << std::wstring(e).c_str();
    // Only an exact extension with its dot counts. .mp, .mp33 and ".mp3 " with a trailing blank
    // fail, .aif fails although .aiff passes, and video and playlist types are not playable.
    for (const wchar_t* e :
         {L"", L".", L"mp3", L".mp", L".mp33", L".mp4", L".mkv", L".m3u", L".pls", L".aif", L".txt", L".mp3 "})
        EXPECT_FALSE(IsPlayableExtension(e));
    EXPECT_EQ(kAudioExtensionCount, 17);

    struct Case {
        const wchar_t* path;
        const wchar_t* extension;
        bool playlist;
    };
    // The extension comes only from a dot after the last separator, whether that is a backslash or
    // a forward slash, and it keeps its original case. IsPlaylistFile is checked on the same
    // paths.
    const Case cases[] = {
        {L"C:\\a\\b.M3U", L".M3U", true},
        {L"x.m3u8", L".m3u8", true},
        {L"list.PLS", L".PLS", true},
        {L"C:\\a.pls\\b", L"", false},
        {L"noextension", L"", false},
        {L"a.m3u.txt", L".txt", false},
        // A dot in a folder name never makes an extension.
        {L"C:\\Music.Old\\list", L"", false},
        {L"D:\\Mr.Smith/list", L"", false},
        {L"C:\\Lists.m3u\\song.mp3", L".mp3", false},
        {L"\\\\srv\\share.pls\\x", L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileExtension(c.path), c.extension);
        EXPECT_EQ(IsPlaylistFile(c.path), c.playlist);
    }
}

TEST(OpenDialogFilters, AreTheFiveRowsAsShown)
{
    // The count is asserted first so the loop below never reads past either array.
    ASSERT_EQ(kPlaylistFilterCount, 5);
    const PlaylistFilter expected[] = {
        {L"All Supported",
         L"*.mp3;*.mp2;*.mp1;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.m4r;*.mp4;*.wma;*.wmv;*.aac;*.opus;*.aiff;*.aif;"
         L"*.ape;*.wv;*.alac;*.mid;*.midi;*.rmi;*.kar;*.dff;*.dsf;*.cda;*.mod;*.s3m;*.xm;*.it;*.mtm;*.umx;*.mkv;*.avi;"
         L"*.mov;*.webm;*.flv;*.ts;*.m2ts;*.vob;*.ogv;*.3gp;*.mpg;*.mpeg;*.m4v;*.divx;*.rmvb;*.m3u;*.m3u8;*.pls"},
        {L"Audio Files",
         L"*.mp3;*.mp2;*.mp1;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.m4b;*.m4r;*.mp4;*.wma;*.aac;*.opus;*.aiff;*.aif;*.ape;"
         L"*.wv;*.alac;*.mid;*.midi;*.rmi;*.kar;*.dff;*.dsf;*.cda;*.mod;*.s3m;*.xm;*.it;*.mtm;*.umx"},
        {L"Video Files",
         L"*.mp4;*.mkv;*.avi;*.mov;*.webm;*.wmv;*.flv;*.ts;*.m2ts;*.vob;*.ogv;*.3gp;*.mpg;*.mpeg;*.m4v;*.divx;*.rmvb"},
        {L"Playlists", L"*.m3u;*.m3u8;*.pls"},
        {L"All Files (*.*)", L"*.*"},
    };
    for (int i = 0; i < kPlaylistFilterCount; ++i) {
        EXPECT_STREQ(gPlaylistFilters[i].label, expected[i].label);
        EXPECT_STREQ(gPlaylistFilters[i].patterns, expected[i].patterns);
    }
}

// Builds a chain of 41 levels (0 to 40) with one file at each level. Only levels 0 through
// kMaxScanDepth are expected, and the count of 33 ties kMaxScanDepth to 32, since level 0 is the
// root itself.
TEST_F(Intake, ScanGoesThirtyTwoLevelsDown)
{
    std::wstring path = root_;
    Entries expected;
    for (int level = 0; level <= 40; ++level) {
        if (level > 0) {
            path += L"\\d";
            CreateDirectoryW(path.c_str(), nullptr);
        }
        std::wstring file = path + L"\\t" + std::to_wstring(level) + L".mp3";
        // File takes a path relative to root_, so the root and its separating backslash are cut
        // off.
        File(file.substr(root_.size() + 1));
        if (level <= kMaxScanDepth)
            expected.push_back(file);
    }
    Entries got;
    // The last argument is the starting depth, 0 for the folder handed in.
    ScanFolderRecursive(root_, got, 0);
    EXPECT_EQ(Sorted(got), Sorted(expected));
    EXPECT_EQ(got.size(), 33u);
}

TEST_F(Intake, ScanSkipsLinksAndSurvivesLoops)
{
    std::wstring music = Folder(L"M");
    File(L"M\\a.mp3");
    std::wstring outside = Folder(L"outside");
    File(L"outside\\far.mp3");
    // A link to a folder elsewhere and two links back up the tree: neither
    // is followed, and the scan ends.
    bool linked = CreateSymbolicLinkW((music + L"\\far").c_str(), outside.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
                  CreateSymbolicLinkW((music + L"\\up1").c_str(), music.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
                  CreateSymbolicLinkW((music + L"\\up2").c_str(), root_.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    // The && chain stops at the first failing link, so GetLastError reports that one. An account
    // that may not make links skips the test rather than failing it.
    if (!linked)
        GTEST_SKIP() << "this system makes no symbolic links (error " << GetLastError() << ")";
    Entries got;
    ScanFolderRecursive(music, got, 0);
    // Exact equality shows three things: far.mp3 is not reached through the link, and neither up1
    // nor up2 adds a second copy of a.mp3.
    EXPECT_EQ(got, (Entries{music + L"\\a.mp3"}));
}

TEST_F(Intake, ScanOfAMissingOrUnreadableFolderAddsNothing)
{
    // The list starts non-empty to show the scan only appends and never clears what it is given.
    Entries got{L"kept"};
    ScanFolderRecursive(root_ + L"\\missing", got, 0);
    ScanFolderRecursive(File(L"plain.mp3"), got, 0);  // a file, not a folder
    ScanFolderRecursive(L"", got, 0);                 // not the drive's root
    ScanFolderRecursive(L"\\\\?\\Z:\\no\\such", got, 0);
    EXPECT_EQ(got, (Entries{L"kept"}));
}

// The 50 old entries vanish, so loading a folder replaces the playlist. The result is sorted and
// includes files from subfolders, while notes.txt is left out.
TEST_F(Intake, AddFolderSortsReplacesAndNeverAppends)
{
    std::wstring m = Folder(L"M");
    File(L"M\\b.mp3");
    File(L"M\\A.mp3");
    Folder(L"M\\sub");
    File(L"M\\sub\\c.flac");
    File(L"M\\notes.txt");
    ReplacePlaylist(std::vector<std::wstring>(50, L"C:\\old.mp3"));
    LoadFolderIntoPlaylist(m);
    EXPECT_EQ(gPlaylist, (Entries{m + L"\\A.mp3", m + L"\\b.mp3", m + L"\\sub\\c.flac"}));

    // Nothing playable: the playlist stays as it was.
    std::wstring video = Folder(L"V");
    File(L"V\\clip.mp4");
    File(L"V\\readme.txt");
    Entries before = gPlaylist;
    // clip.mp4 fails the playable-extension rule, so this folder yields nothing.
    LoadFolderIntoPlaylist(video);
    EXPECT_EQ(gPlaylist, before);
}

// Only the file's own folder is read, so inner\deep.mp3 stays out. The name is matched without
// regard to case: SONG.mp3 finds song.mp3, and the list holds the name as it is on disk.
TEST_F(Intake, FolderOfOneFileStartsAtThatFile)
{
    std::wstring x = Folder(L"x");
    File(L"x\\a.ogg");
    File(L"x\\song.mp3");
    File(L"x\\clip.mp4");
    File(L"x\\z.wav");
    Folder(L"x\\inner");
    File(L"x\\inner\\deep.mp3");
    const Entries playable = Sorted({x + L"\\a.ogg", x + L"\\song.mp3", x + L"\\z.wav"});

    // The stale entry shows the list is replaced, not extended.
    Entries list{L"stale"};
    int index = LoadFolderOfFile(x + L"\\SONG.mp3", list);
    EXPECT_EQ(Sorted(list), playable);
    ASSERT_GE(index, 0);
    // Both bounds are asserted before indexing, so a bad index cannot read outside the list.
    ASSERT_LT(index, static_cast<int>(list.size()));
    EXPECT_EQ(list[index], x + L"\\song.mp3");

    // A file of a type the folder rule does not take starts at the first.
    EXPECT_EQ(LoadFolderOfFile(x + L"\\clip.mp4", list), 0);
    EXPECT_EQ(Sorted(list), playable);

    std::wstring none = Folder(L"none");
    File(L"none\\clip.mp4");
    // A folder with nothing playable empties the list and still returns 0.
    EXPECT_EQ(LoadFolderOfFile(none + L"\\clip.mp4", list), 0);
    EXPECT_TRUE(list.empty());

    // A bare name with no folder, or a file in a missing folder, yields a one-entry list holding
    // exactly the path given.
    EXPECT_EQ(LoadFolderOfFile(L"bare.mp3", list), 0);
    EXPECT_EQ(list, (Entries{L"bare.mp3"}));
    EXPECT_EQ(LoadFolderOfFile(root_ + L"\\gone\\a.mp3", list), 0);
    EXPECT_EQ(list, (Entries{root_ + L"\\gone\\a.mp3"}));
}

// The size argument counts wchar_t units, including the embedded and final terminators. With one
// string the buffer is a full path. With several, the first is the folder and each later one is
// joined to it.
TEST_F(Intake, OpenDialogSelectionBecomesPaths)
{
    const wchar_t single[] = L"C:\\Music\\a.mp3\0";
    EXPECT_EQ(SplitOpenDialogSelection(single, sizeof single / sizeof single[0]), (Entries{L"C:\\Music\\a.mp3"}));
    const wchar_t several[] = L"C:\\Music\0a.mp3\0list.m3u\0b.flac\0";
    EXPECT_EQ(SplitOpenDialogSelection(several, sizeof several / sizeof several[0]),
              (Entries{L"C:\\Music\\a.mp3", L"C:\\Music\\list.m3u", L"C:\\Music\\b.flac"}));
    const wchar_t root[] = L"C:\\\0a.mp3\0b.mp3\0";
    EXPECT_EQ(SplitOpenDialogSelection(root, sizeof root / sizeof root[0]), (Entries{L"C:\\a.mp3", L"C:\\b.mp3"}));
    // A buffer without its final terminators is read only as far as it goes.
    const wchar_t cut[4] = {L'C', L':', L'\\', L'a'};
    EXPECT_EQ(SplitOpenDialogSelection(cut, 4), (Entries{L"C:\\a"}));
}

// A playlist file is expanded in place, and its relative entries are resolved against its own
// folder. Order is kept, so the four entries from four.m3u sit between one.mp3 and three.wav.
TEST_F(Intake, OpenedFilesExpandPlaylistsAndFollowLoadFolder)
{
    std::wstring one = File(L"one.mp3");
    std::wstring list = File(L"four.m3u", "w.mp3\r\nx.mp3\r\ny.mp3\r\nz.mp3\r\n");
    std::wstring three = File(L"three.wav");
    OpenChosenFiles({one, list, three});
    EXPECT_EQ(gPlaylist,
              (Entries{one, root_ + L"\\w.mp3", root_ + L"\\x.mp3", root_ + L"\\y.mp3", root_ + L"\\z.mp3", three}));

    // One playlist file that gives nothing: an empty playlist, nothing started.
    std::wstring empty = File(L"empty.pls", "[playlist]\r\n");
    // The current index is cleared first, so -1 afterwards proves nothing was started.
    SetCurrentIndex(-1);
    OpenChosenFiles({empty});
    EXPECT_TRUE(gPlaylist.empty());
    EXPECT_EQ(gCurrentIndex, -1);

    // One file with LoadFolder on: its folder's playable files.
    std::wstring album = Folder(L"album");
    File(L"album\\a.mp3");
    File(L"album\\b.mp3");
    gLoadFolder = true;
    OpenChosenFiles({album + L"\\b.mp3"});
    EXPECT_EQ(Sorted(gPlaylist), (Entries{album + L"\\a.mp3", album + L"\\b.mp3"}));
    // The global is set back by hand so the next call sees LoadFolder off. SetUp also resets it
    // for later tests.
    gLoadFolder = false;
    OpenChosenFiles({album + L"\\b.mp3"});
    EXPECT_EQ(gPlaylist, (Entries{album + L"\\b.mp3"}));

    // A cancelled dialog hands over nothing and nothing changes.
    OpenChosenFiles({});
    EXPECT_EQ(gPlaylist, (Entries{album + L"\\b.mp3"}));
}

TEST_F(Intake, ClipboardTextLinesAndFileLists)
{
    std::wstring folder = Folder(L"clip");
    File(L"clip\\in.mp3");
    File(L"clip\\skip.txt");
    std::wstring text = L"  http://a/b \r\n\r\n" + folder + L"\nHTTP://c\r" + root_ + L"\\missing.mp3\r\n" +
                        L"\trtsp://cam/1\t\nmms://m\nftp://not/taken\n";
    EXPECT_EQ(ItemsFromClipboardText(text),
              (Entries{L"http://a/b", folder + L"\\in.mp3", L"rtsp://cam/1", L"mms://m"}));
    EXPECT_TRUE(ItemsFromClipboardText(L"").empty());
    EXPECT_TRUE(ItemsFromClipboardText(L"\r\n\r\n \t").empty());

    std::wstring a = File(L"a.mp3");
    std::wstring b = File(L"b.mp3");
    std::wstring list = File(L"c.m3u", "a.mp3\r\n");
    // Unlike the open path, the playlist file c.m3u is left out here rather than expanded. A
    // missing file, an empty entry and a 40000-unit name also give nothing.
    EXPECT_EQ(ItemsFromFileList({a, list, b, root_ + L"\\missing.mp3", L"", std::wstring(40000, L'x')}),
              (Entries{a, b}));
    EXPECT_EQ(ItemsFromFileList({folder}), (Entries{folder + L"\\in.mp3"}));
}

namespace {

// Puts data on the real clipboard, owned by a window of this test.
class ClipboardFiller {
public:
    // The owner is a message-only window, so the clipboard has an owner without anything showing
    // on screen.
    ClipboardFiller()
    {
        owner_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    ~ClipboardFiller() { DestroyWindow(owner_); }
    // Each Put empties the clipboard and sets a single format. The size is in bytes. Once
    // SetClipboardData succeeds, the block belongs to the clipboard and is not freed here.
    bool Put(UINT format, const void* bytes, size_t size)
    {
        if (!OpenClipboard(owner_))
            return false;
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        memcpy(GlobalLock(block), bytes, size);
        GlobalUnlock(block);
        bool ok = SetClipboardData(format, block) != nullptr;
        CloseClipboard();
        return ok;
    }
    // The byte count is (length + 1) * 2, covering every UTF-16 unit plus the terminator.
    bool PutText(const std::wstring& text) { return Put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * 2); }
    // Both formats are set within one open of the clipboard, so a reader sees the file list and
    // the text together.
    bool PutFiles(const Entries& files, const std::wstring& alsoText)
    {
        std::wstring list;
        for (const std::wstring& f : files)
            list += f + L'\0';
        // Each name already carries its own terminator, and this extra one ends the list with the
        // double null that a DROPFILES list needs.
        list += L'\0';
        std::vector<char> bytes(sizeof(DROPFILES) + list.size() * 2);
        auto* drop = reinterpret_cast<DROPFILES*>(bytes.data());
        // pFiles is an offset from the start of the block, so the names begin right after the
        // header. fWide marks them as UTF-16.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        memcpy(bytes.data() + sizeof(DROPFILES), list.data(), list.size() * 2);
        if (!OpenClipboard(owner_))
            return false;
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        bool ok = SetClipboardData(CF_HDROP, block) != nullptr;
        HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, (alsoText.size() + 1) * 2);
        memcpy(GlobalLock(text), alsoText.c_str(), (alsoText.size() + 1) * 2);
        GlobalUnlock(text);
        // ok is true only if both the file list and the text were set.
        ok = SetClipboardData(CF_UNICODETEXT, text) != nullptr && ok;
        CloseClipboard();
        return ok;
    }

private:
    HWND owner_ = nullptr;
};

}  // namespace

// ReadClipboardItems prefers the file list. It falls back to the text only when the list yields
// nothing, as when the list holds only a playlist file.
TEST_F(Intake, TheRealClipboardIsRead)
{
    ClipboardFiller clipboard;
    std::wstring a = File(L"a.mp3");
    std::wstring b = File(L"b.mp3");
    std::wstring list = File(L"c.m3u", "a.mp3\r\n");
    // The file list gives something, so the text is not read.
    ASSERT_TRUE(clipboard.PutFiles({a, b, list}, L"http://text/not/read"));
    EXPECT_EQ(ReadClipboardItems(), (Entries{a, b}));
    // A file list that gives nothing falls back to the text.
    ASSERT_TRUE(clipboard.PutFiles({list}, L"http://text/read"));
    EXPECT_EQ(ReadClipboardItems(), (Entries{L"http://text/read"}));
    ASSERT_TRUE(clipboard.PutText(L"https://x/y\r\n" + b));
    EXPECT_EQ(ReadClipboardItems(), (Entries{L"https://x/y", b}));
    // A text block without its terminator is read only as far as it goes
    // (the system may drop its last unit to make room for one).
    const wchar_t unterminated[] = {L'h', L't', L't', L'p', L':', L'/', L'/', L'z'};
    // The eight units, 16 bytes, carry no terminator.
    ASSERT_TRUE(clipboard.Put(CF_UNICODETEXT, unterminated, sizeof unterminated));
    Entries got = ReadClipboardItems();
    ASSERT_LE(got.size(), 1u);
    if (!got.empty()) {
        EXPECT_LE(got[0].size(), 8u);
        EXPECT_EQ(std::wstring(L"http://z").rfind(got[0], 0), 0u) << std::string(got[0].begin(), got[0].end());
    }
}

TEST(OpenUrl, ClipboardTextIsOfferedOnlyWhenItIsOneCleanUrl)
{
    struct Case {
        const wchar_t* clipboard;
        const wchar_t* offered;
    };
    const Case cases[] = {
        {L"http://radio.example/live", L"http://radio.example/live"},
        {L"HTTPS://radio.example/a", L"HTTPS://radio.example/a"},
        {L"hTtPs://x", L"hTtPs://x"},
        {L"ftp://radio.example/a", L""},
        {L"radio.example/a", L""},
        {L" http://leading.blank", L""},
        {L"http://first.line\r\nhttp://second.line", L"http://first.line"},
        {L"http://first.line\nrest of a page", L"http://first.line"},
        {L"http://bell\a.example", L""},
        {L"http://tab\t.example", L""},
        {L"http://c1\u0085.example", L""},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlFromClipboardText(c.clipboard), c.offered) << std::wstring(c.clipboard).size();
}

// An empty text leaves the two entries untouched. An accepted URL replaces them with a single
// entry rather than adding to them.
TEST_F(Intake, AnAcceptedUrlReplacesThePlaylistAndAnEmptyOneDoesNothing)
{
    ReplacePlaylist({L"C:\\a.mp3", L"C:\\b.mp3"});
    OpenUrlText(L"");
    EXPECT_EQ(gPlaylist, (Entries{L"C:\\a.mp3", L"C:\\b.mp3"}));
    OpenUrlText(L"http://127.0.0.1:9/stream");
    EXPECT_EQ(gPlaylist, (Entries{L"http://127.0.0.1:9/stream"}));
}
