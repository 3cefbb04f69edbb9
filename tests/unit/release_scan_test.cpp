// Reading the release feed: which release, which version and commit, which
// downloads with which digests, and what the user is then asked and offered.
// Tables over JSON fixtures.
#include <gtest/gtest.h>

#include <string>

#include "online/release_scan.h"
#include "online/update_check.h"
#include "online/update_install.h"
#include "online/update_prompt.h"

namespace {

// Digest A in lower-case hex, digest B in upper case; DigestsBelongToTheirAsset expects B back in
// lower case, without the "sha256:" prefix.
const std::string kDigestA = "sha256:" + std::string(64, 'a');
const std::string kDigestB = "sha256:" + std::string(64, 'B');

// The asset holds a nested uploader object with a "name" of its own, which must not be taken for
// the asset's name; its download address is https under dl.example.
std::string Asset(const std::string& name, const std::string& digest = kDigestA)
{
    return R"({"url":"https://api.example/assets/1","name":")" + name +
           R"(","uploader":{"login":"bot","name":"not an asset"},"size":10,"digest":")" + digest +
           R"(","browser_download_url":"https://dl.example/)" + name + R"("})";
}

// An asset whose download address is given.
std::string AssetAt(const std::string& name, const std::string& url)
{
    // Only name, digest and address, so a test can choose the scheme of the address.
    return R"({"name":")" + name + R"(","digest":")" + kDigestA + R"(","browser_download_url":")" + url + R"("})";
}

// The notes go in as they are, so a caller escapes JSON itself, as in "\\r\\n" for a line break.
std::string Release(const std::string& tag, const std::string& notes, const std::string& assets)
{
    return R"({"tag_name":")" + tag + R"(","name":"Velmora )" + tag + R"(","assets":[)" + assets + R"(],"body":")" +
           notes + R"("})";
}

// The built-in commit with its first digit changed.
std::string OtherCommit()
{
    std::string commit = GetBuildCommit();
    // The first digit switches between 'a' and 'b', so the commit differs from the build's and
    // stays hex; the build commit must not be empty.
    commit[0] = commit[0] == 'a' ? 'b' : 'a';
    return commit;
}

// A "**Version:**" line in the notes wins over the tag; a leading v or V is dropped. With the
// current version 1.24, a newer version is available; the same version is available only when the
// notes give a commit that does not start with this build's; an older version never is. The commit
// is read after the first "commit" marker followed by hex. Only the first release of the list
// counts; braces and quotes inside texts, and a byte-order mark or blanks before the list, change
// nothing.
TEST(ReleaseFeed, VersionCommitAndAvailability)
{
    const std::string zip = Asset("Velmora-win64.zip");
    struct Case {
        const char* name;
        std::string feed;
        const char* version;
        std::string commit;
        bool available;
    };
    const Case cases[] = {
        {"version line wins over the tag", "[" + Release("v9.0", "**Version:** 1.30\\r\\nfixes", zip) + "]", "1.30", "",
         true},
        {"tag with a v", "[" + Release("v1.30", "fixes", zip) + "]", "1.30", "", true},
        {"tag with a capital V", "[" + Release("V1.25.1", "", zip) + "]", "1.25.1", "", true},
        {"tag without a v", "[" + Release("1.30", "fixes", zip) + "]", "1.30", "", true},
        {"same version, no commit", "[" + Release("1.24", "fixes", zip) + "]", "1.24", "", false},
        {"same version padded", "[" + Release("v1.24.0", "", zip) + "]", "1.24.0", "", false},
        {"older version", "[" + Release("v1.20", "", zip) + "]", "1.20", "", false},
        {"same version, other build", "[" + Release("v1.24", "Built from commit " + OtherCommit() + "ffff.", zip) + "]",
         "1.24", OtherCommit() + "ffff", true},
        {"same version, this build", "[" + Release("v1.24", "commit " + std::string(GetBuildCommit()) + "9", zip) + "]",
         "1.24", std::string(GetBuildCommit()) + "9", false},
        {"older version, other build", "[" + Release("v1.20", "commit " + OtherCommit(), zip) + "]", "1.20",
         OtherCommit(), false},
        {"commit marker without hex first", "[" + Release("v1.24", "commit XYZ then commit 1234abc", zip) + "]", "1.24",
         "1234abc", true},
        {"beta suffix", "[" + Release("v1.25.0-beta", "", zip) + "]", "1.25.0-beta", "", true},
        {"several releases: the first counts", "[" + Release("v1.20", "", zip) + "," + Release("v9.0", "", zip) + "]",
         "1.20", "", false},
        {"braces and quotes inside the notes",
         "[" + Release("v1.20", R"(use {\"a\": [1, {\"tag_name\":\"v9\"}] and } and {{)", zip) + "," +
             Release("v9.0", "", zip) + "]",
         "1.20", "", false},
        {"a closing brace in notes before the assets",
         R"([{"tag_name":"v1.30","body":"fixed } and ] and \"}\"","assets":[)" + zip + "]}]", "1.30", "", true},
        {"blanks and a byte-order mark before the list", "\xEF\xBB\xBF \r\n [ " + Release("v1.30", "", zip) + " ]",
         "1.30", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateInfo info = ReadReleaseFeed(c.feed);
        EXPECT_EQ(info.error, "");
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.commit, c.commit);
        EXPECT_EQ(info.available, c.available);
        // Every case has the same Windows zip, so its address and its digest, without the
        // "sha256:" prefix, must always come through.
        EXPECT_EQ(info.zipUrl, "https://dl.example/Velmora-win64.zip");
        EXPECT_EQ(info.zipSha256, std::string(64, 'a'));
    }
}

// No answer gives the connection message; an object, an empty list or a list of texts in place of
// releases gives no release; a release without a Windows download, or with only addresses that are
// not https, gives the download message. No case is available.
TEST(ReleaseFeed, AnswersWithoutAReleaseOrADownload)
{
    struct Case {
        const char* name;
        std::string feed;
        const char* error;
    };
    const Case cases[] = {
        {"nothing came back", "", "Failed to connect to GitHub. Please check your internet connection."},
        {"an error object", R"({"message":"API rate limit exceeded","documentation_url":"https://x"})",
         "No releases found."},
        {"an error object holding a list", R"({"errors":[{"tag_name":"v9.0","assets":[]}]})", "No releases found."},
        {"an empty list", "[ ]", "No releases found."},
        {"a list of texts", R"(["v9.0"])", "No releases found."},
        {"only other systems",
         "[" +
             Release("v9.0", "",
                     Asset("Velmora-linux.zip") + "," + Asset("Velmora-macos.zip") + "," +
                         Asset("Velmora-darwin-arm64.zip") + "," + Asset("Velmora-mac-x64.zip")) +
             "]",
         "No Windows download available for this release."},
        {"no assets", "[" + Release("v9.0", "", "") + "]", "No Windows download available for this release."},
        // Nothing is announced that the updater would then refuse to fetch.
        {"only downloads it cannot fetch",
         "[" +
             Release("v9.0", "",
                     AssetAt("Velmora-win64.zip", "http://dl.example/Velmora-win64.zip") + "," +
                         AssetAt("Velmora-Setup.exe", "ftp://dl.example/Velmora-Setup.exe") + "," +
                         AssetAt("Velmora.zip", "file:///C:/Velmora.zip")) +
             "]",
         "No Windows download available for this release."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateInfo info = ReadReleaseFeed(c.feed);
        EXPECT_EQ(info.error, c.error);
        EXPECT_FALSE(info.available);
    }
    // Without a Windows download the version is still read.
    EXPECT_EQ(ReadReleaseFeed("[" + Release("v9.0", "", "") + "]").version, "9.0");
}

// A zip marked for Windows (win64, win-x64, win32, Windows) beats unmarked ones, the last marked
// one wins, and among unmarked zips the first does. An installer is an .exe, in any case, named
// setup or installer and not linux. An address that is not https is skipped, even as a fallback;
// HTTPS in capitals counts and is kept as written.
TEST(ReleaseFeed, AssetChoice)
{
    struct Case {
        const char* name;
        std::string assets;
        const char* zip;
        const char* installer;
    };
    const Case cases[] = {
        {"linux zip, win64 zip, setup",
         Asset("App-linux.zip") + "," + Asset("App-win64.zip") + "," + Asset("App-Setup.exe"),
         "https://dl.example/App-win64.zip", "https://dl.example/App-Setup.exe"},
        {"unmarked zips: the first", Asset("Release.zip") + "," + Asset("Other.zip"), "https://dl.example/Release.zip",
         ""},
        {"a marked zip beats an earlier unmarked one", Asset("Release.zip") + "," + Asset("Velmora-Windows.zip"),
         "https://dl.example/Velmora-Windows.zip", ""},
        {"the last marked zip and setup win",
         Asset("a-win32.zip") + "," + Asset("b-win-x64.zip") + "," + Asset("a-installer.exe") + "," +
             Asset("b-setup.exe"),
         "https://dl.example/b-win-x64.zip", "https://dl.example/b-setup.exe"},
        {"a setup that is not an executable", Asset("setup-notes.txt") + "," + Asset("Velmora.exe"), "", ""},
        {"a linux setup is skipped", Asset("setup-linux.exe"), "", ""},
        {"only an installer", Asset("Velmora-Installer.EXE"), "", "https://dl.example/Velmora-Installer.EXE"},
        // Only https addresses are offered; a plain one never replaces one.
        {"a plain http zip beside a setup",
         AssetAt("App-win64.zip", "http://dl.example/App-win64.zip") + "," + Asset("App-Setup.exe"), "",
         "https://dl.example/App-Setup.exe"},
        {"a later plain http zip and setup",
         Asset("a-win64.zip") + "," + Asset("a-setup.exe") + "," +
             AssetAt("b-win64.zip", "http://dl.example/b-win64.zip") + "," +
             AssetAt("b-setup.exe", "http://dl.example/b-setup.exe"),
         "https://dl.example/a-win64.zip", "https://dl.example/a-setup.exe"},
        {"a plain http fallback zip",
         AssetAt("Release.zip", "http://dl.example/Release.zip") + "," + Asset("Other.zip"),
         "https://dl.example/Other.zip", ""},
        {"https in capitals", AssetAt("c-win64.zip", "HTTPS://dl.example/c-win64.zip"),
         "HTTPS://dl.example/c-win64.zip", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The assets are read from one release object, not from a feed list.
        ReleaseAssets assets = ChooseReleaseAssets(Release("v9", "", c.assets));
        EXPECT_EQ(assets.zip.url, c.zip);
        EXPECT_EQ(assets.installer.url, c.installer);
    }
}

TEST(ReleaseFeed, DigestsBelongToTheirAsset)
{
    // The digest is taken from its own asset: uppercase hex comes back lowercase, and a digest
    // other than sha256 gives none.
    UpdateInfo info = ReadReleaseFeed(
        "[" + Release("v9", "", Asset("App-win64.zip", kDigestB) + "," + Asset("App-Setup.exe", "sha512:abc")) + "]");
    EXPECT_EQ(info.zipSha256, std::string(64, 'b'));
    EXPECT_EQ(info.installerSha256, "");
    // An asset object without a digest field gives none, even when a later
    // asset has one.
    info = ReadReleaseFeed(
        R"([{"tag_name":"v9","assets":[{"name":"a-win64.zip","browser_download_url":"https://dl/a.zip"},)" +
        Asset("b-setup.exe") + "]}]");
    // The first asset has no digest field and must not borrow the digest of the asset after it.
    EXPECT_EQ(info.zipUrl, "https://dl/a.zip");
    EXPECT_EQ(info.zipSha256, "");
    EXPECT_EQ(info.installerSha256, std::string(64, 'a'));
}

// Only keys at the release's top level count: the nested author object and the quoted text inside
// "name" are skipped, and blanks around the colon are allowed.
TEST(ReleaseFeed, FieldsAreTheReleasesOwn)
{
    // Keys of nested objects and keys quoted inside texts are not the
    // release's fields.
    const std::string release =
        R"({"author":{"tag_name":"v8","body":"nested"},"name":"has \"tag_name\":\"v7\" inside","tag_name" : "v1.30",)"
        R"("draft":false,"body":"notes \\ with \"quotes\"","assets":[]})";
    EXPECT_EQ(ExtractReleaseField(release, "tag_name"), "v1.30");
    // The body comes back with its escapes as they stand in the JSON, not unescaped.
    EXPECT_EQ(ExtractReleaseField(release, "body"), R"(notes \\ with \"quotes\")");
    // A value that is not a text, such as false, gives an empty result, the same as a missing key.
    EXPECT_EQ(ExtractReleaseField(release, "draft"), "");
    EXPECT_EQ(ExtractReleaseField(release, "missing"), "");
    // A release cut short still gives what it holds.
    EXPECT_EQ(FirstReleaseObject(R"([{"tag_name":"v2","body":"x)"), R"({"tag_name":"v2","body":"x)");
    // A feed cut short gives the object from its opening brace to the end, and fields whole within
    // it can still be read.
    EXPECT_EQ(ExtractReleaseField(FirstReleaseObject(R"([{"tag_name":"v2","body":"x)"), "tag_name"), "v2");
}

TEST(Versions, NumbersAndOrder)
{
    struct Parse {
        const char* text;
        std::vector<int> numbers;
    };
    // One leading v or V is skipped (so "vv1" gives nothing); decimal parts are read up to the
    // first part that is not a number, so "1..2" stops after 1 and "-beta" ends the list; leading
    // zeros drop; a part too large for an int gives 2147483647.
    const Parse parses[] = {
        {"1.24", {1, 24}},
        {"v1.25.0-beta", {1, 25, 0}},
        {"V2", {2}},
        {"1..2", {1}},
        {"1.", {1}},
        {"", {}},
        {"v", {}},
        {"beta", {}},
        {"vv1", {}},
        {"01.002", {1, 2}},
        {"99999999999.1", {2147483647, 1}},
    };
    for (const Parse& p : parses)
        EXPECT_EQ(ParseVersionNumbers(p.text), p.numbers) << p.text;

    struct Compare {
        const char* candidate;
        const char* current;
        bool newer;
    };
    const Compare compares[] = {
        {"1.25", "1.24", true},  {"1.24", "1.24", false},     {"1.24.0", "1.24", false}, {"1.24.1", "1.24", true},
        {"1.3", "1.24", false},  {"2", "1.99.99", true},      {"1.23.9", "1.24", false}, {"", "1.24", false},
        {"v1.30", "1.24", true}, {"1.24", "1.24.0.1", false},
    };
    for (const Compare& c : compares)
        EXPECT_EQ(IsVersionNewer(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
}

// An installed copy prefers the installer and a portable one the zip; each takes the other when
// its own is missing, and the digest always follows the chosen address.
TEST(UpdateOffer, PackageForThisCopy)
{
    UpdateInfo both;
    both.zipUrl = "https://dl/a.zip";
    both.zipSha256 = "z";
    both.installerUrl = "https://dl/a-setup.exe";
    both.installerSha256 = "i";
    UpdateInfo zipOnly = both;
    zipOnly.installerUrl.clear();
    UpdateInfo setupOnly = both;
    setupOnly.zipUrl.clear();
    struct Case {
        const char* name;
        // A reference to the three infos above, which outlive the table.
        const UpdateInfo& info;
        bool installed;
        const char* url;
        const char* sha;
        bool isInstaller;
    };
    const Case cases[] = {
        {"installed, both", both, true, "https://dl/a-setup.exe", "i", true},
        {"portable, both", both, false, "https://dl/a.zip", "z", false},
        {"installed, zip only", zipOnly, true, "https://dl/a.zip", "z", false},
        {"portable, setup only", setupOnly, false, "https://dl/a-setup.exe", "i", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdatePackage package = ChooseUpdatePackage(c.info, c.installed);
        EXPECT_EQ(package.url, c.url);
        EXPECT_EQ(package.sha256, c.sha);
        EXPECT_EQ(package.isInstaller, c.isInstaller);
    }
}

// The current version 1.24 and the first seven characters of both the build's commit and the
// release's commit are shown; without a release commit its parenthesis is left out.
TEST(UpdateOffer, QuestionText)
{
    UpdateInfo info;
    info.version = "1.30";
    info.commit = "0123456789abcdef";
    // Seven characters, so the build commit must be at least that long.
    std::wstring commit(GetBuildCommit(), GetBuildCommit() + 7);
    EXPECT_EQ(BuildUpdatePromptText(info), L"A new version of Velmora is available!\n\nCurrent version: 1.24 (" +
                                               commit +
                                               L")\nLatest version: 1.30 (0123456)\n\nDo you want to download and "
                                               L"install the update?");
    info.commit.clear();
    EXPECT_EQ(BuildUpdatePromptText(info), L"A new version of Velmora is available!\n\nCurrent version: 1.24 (" +
                                               commit +
                                               L")\nLatest version: 1.30\n\nDo you want to download and install the "
                                               L"update?");
}

// The script text never changes: the zip, folders, program name, process id, digest and tool paths
// reach it only through environment variables.
TEST(UpdateScript, TextIsFixedAndCarriesNoPath)
{
    // The script waits up to 60 seconds for this process to end and fails if it still runs, pauses
    // two seconds, checks the zip's SHA-256 while holding the file open, unpacks it, checks the
    // program is there, copies it over the install folder and starts it; any failure starts the
    // old copy instead, and the script then deletes itself.
    const char* expected =
        "@echo off\r\n"
        "setlocal DisableDelayedExpansion\r\n"
        "echo Updating Velmora...\r\n"
        "rem Wait until the program that started this script has ended.\r\n"
        "\"%VELMORA_UPDATE_POWERSHELL%\" -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command \"Wait-Process -Id "
        "$env:VELMORA_UPDATE_PID -Timeout 60 -ErrorAction SilentlyContinue; if (Get-Process -Id $env:VELMORA_UPDATE_PID "
        "-ErrorAction SilentlyContinue) { exit 1 }; exit 0\"\r\n"
        "if errorlevel 1 goto failed\r\n"
        "\"%VELMORA_UPDATE_TIMEOUT%\" /t 2 /nobreak > nul\r\n"
        "if exist \"%VELMORA_UPDATE_TEMP%\" rmdir /s /q \"%VELMORA_UPDATE_TEMP%\"\r\n"
        "rem Unpack only the archive whose digest is the published one, held open meanwhile.\r\n"
        "\"%VELMORA_UPDATE_POWERSHELL%\" -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command "
        "\"$ErrorActionPreference = 'Stop'; $f = [System.IO.File]::Open($env:VELMORA_UPDATE_ZIP, 'Open', 'Read', "
        "'Read'); try { $h = [System.BitConverter]::ToString([System.Security.Cryptography.SHA256]::Create()."
        "ComputeHash($f)).Replace('-', ''); if ($h -ne $env:VELMORA_UPDATE_SHA256) { exit 1 }; Expand-Archive "
        "-LiteralPath $env:VELMORA_UPDATE_ZIP -DestinationPath $env:VELMORA_UPDATE_TEMP -Force } catch { exit 1 } "
        "finally { $f.Close() }; exit 0\"\r\n"
        "if errorlevel 1 goto failed\r\n"
        "if not exist \"%VELMORA_UPDATE_TEMP%\\%VELMORA_UPDATE_EXE%\" goto failed\r\n"
        "\"%VELMORA_UPDATE_XCOPY%\" /s /y /q \"%VELMORA_UPDATE_TEMP%\\*\" \"%VELMORA_UPDATE_DIR%\\\"\r\n"
        "if errorlevel 1 goto failed\r\n"
        "rmdir /s /q \"%VELMORA_UPDATE_TEMP%\"\r\n"
        "del \"%VELMORA_UPDATE_ZIP%\"\r\n"
        "start \"\" \"%VELMORA_UPDATE_DIR%\\%VELMORA_UPDATE_EXE%\"\r\n"
        "goto done\r\n"
        ":failed\r\n"
        "echo The update failed; Velmora is left as it was.\r\n"
        "if exist \"%VELMORA_UPDATE_TEMP%\" rmdir /s /q \"%VELMORA_UPDATE_TEMP%\"\r\n"
        "start \"\" \"%VELMORA_UPDATE_DIR%\\%VELMORA_UPDATE_EXE%\"\r\n"
        ":done\r\n"
        "del \"%~f0\"\r\n";
    EXPECT_EQ(BuildUpdateScript(), expected);

    // The variables come in a fixed order, each with a value; the zip path and the digest pass
    // through as given.
    ScriptVariables variables = MakeUpdateScriptVariables(L"C:\\Temp\\Velmora-update-1.zip", "abc");
    std::vector<std::wstring> names;
    for (const auto& [name, value] : variables) {
        names.push_back(name);
        // The name is turned into a narrow string only for the failure message.
        EXPECT_FALSE(value.empty()) << std::string(name.begin(), name.end());
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"VELMORA_UPDATE_ZIP", L"VELMORA_UPDATE_TEMP", L"VELMORA_UPDATE_DIR",
                                                L"VELMORA_UPDATE_EXE", L"VELMORA_UPDATE_PID", L"VELMORA_UPDATE_SHA256",
                                                L"VELMORA_UPDATE_POWERSHELL", L"VELMORA_UPDATE_XCOPY",
                                                L"VELMORA_UPDATE_TIMEOUT"}));
    EXPECT_EQ(variables[0].second, L"C:\\Temp\\Velmora-update-1.zip");
    // The program name is that of the running executable, here the test's own.
    EXPECT_EQ(variables[3].second, L"release_scan_test.exe");
    EXPECT_EQ(variables[4].second, std::to_wstring(GetCurrentProcessId()));
    EXPECT_EQ(variables[5].second, L"abc");
    // The temporary folder is update_temp inside the install folder.
    EXPECT_EQ(variables[1].second, variables[2].second + L"\\update_temp");
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // The tools are named by full path in the system folder.
    EXPECT_EQ(variables[6].second, std::wstring(system) + L"\\WindowsPowerShell\\v1.0\\powershell.exe");
    EXPECT_EQ(variables[7].second, std::wstring(system) + L"\\xcopy.exe");
    EXPECT_EQ(variables[8].second, std::wstring(system) + L"\\timeout.exe");
}

}  // namespace
