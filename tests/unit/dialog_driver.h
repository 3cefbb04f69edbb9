// Drives this thread's modal windows (dialogs, message boxes, file dialogs,
// popup menus) from inside their own message loops, as a user would: a
// thread timer, which every modal loop dispatches, plays a script of steps,
// each waiting for its window or state before it acts. Keys go through the
// dialog manager exactly as typed keys do.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace dialog_driver {

inline std::wstring TextOf(HWND window)
{
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return text;
}

inline std::wstring ClassOf(HWND window)
{
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

// The lines of a list box, in order.
inline std::vector<std::wstring> ListLines(HWND list)
{
    std::vector<std::wstring> lines;
    const int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring line(size_t(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        line.resize(size_t(SendMessageW(list, LB_GETTEXT, i, LPARAM(line.data()))));
        lines.push_back(line);
    }
    return lines;
}

// A visible top-level window of this thread of the class, with the title
// when one is given; the most recently activated comes first.
inline HWND FindThreadWindow(const wchar_t* className, const wchar_t* title = nullptr)
{
    struct Search {
        const wchar_t* className;
        const wchar_t* title;
        HWND found;
    } search{className, title, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (!IsWindowVisible(window) || _wcsicmp(ClassOf(window).c_str(), s->className) != 0)
                return TRUE;
            if (s->title && TextOf(window) != s->title)
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline HWND FindDialog(const wchar_t* title = nullptr) { return FindThreadWindow(L"#32770", title); }

// Every child's text joined by "|" (a message box's words among them).
inline std::wstring ChildTexts(HWND window)
{
    std::wstring texts;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        texts += TextOf(child) + L"|";
    return texts;
}

// A key as the message loop would hand it over: through the dialog
// manager first, with Ctrl, Shift and Alt held as given.
enum Modifier { kNone = 0, kCtrl = 1, kShift = 2, kAlt = 4 };
inline void PressKey(HWND control, UINT vk, int modifiers = kNone)
{
    BYTE saved[256] = {}, held[256] = {};
    GetKeyboardState(saved);
    memcpy(held, saved, sizeof held);
    held[VK_CONTROL] = (modifiers & kCtrl) ? 0x80 : 0;
    held[VK_SHIFT] = (modifiers & kShift) ? 0x80 : 0;
    held[VK_MENU] = (modifiers & kAlt) ? 0x80 : 0;
    held[vk] = 0x80;
    SetKeyboardState(held);
    HWND dialog = GetAncestor(control, GA_ROOT);
    UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    LPARAM down = 1 | (LPARAM(scan) << 16) | ((modifiers & kAlt) ? (1L << 29) : 0);
    MSG message{control, (modifiers & kAlt) ? UINT(WM_SYSKEYDOWN) : UINT(WM_KEYDOWN), vk, down};
    if (!IsDialogMessageW(dialog, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Characters the key made are handled while the keys are still held.
    MSG character;
    while (PeekMessageW(&character, control, WM_CHAR, WM_SYSCHAR, PM_REMOVE))
        if (!IsDialogMessageW(dialog, &character))
            DispatchMessageW(&character);
    held[vk] = 0;
    SetKeyboardState(held);
    if (IsWindow(control)) {
        MSG up{control, (modifiers & kAlt) ? UINT(WM_SYSKEYUP) : UINT(WM_KEYUP), vk, down | (1L << 30) | (1L << 31)};
        if (!IsDialogMessageW(dialog, &up))
            DispatchMessageW(&up);
    }
    SetKeyboardState(saved);
}

// A button of a dialog or message box pressed by its id.
inline void Press(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

class Script {
public:
    using Find = std::function<HWND()>;
    using Act = std::function<void(HWND)>;

    // Waits until `ready` gives a window, then acts on it once.
    Script& When(const std::string& what, Find ready, Act act)
    {
        steps_.push_back({what, std::move(ready), std::move(act)});
        return *this;
    }
    // Waits for a dialog of this title (any dialog for null), then acts on it.
    Script& OnDialog(const wchar_t* title, Act act)
    {
        std::string what = title ? std::string(title, title + wcslen(title)) : "of any title";
        return When(
            "the dialog " + what, [title] { return FindDialog(title); }, std::move(act));
    }

    // Runs `show`, which returns when its modal window has ended, while the
    // steps play. A step not reached within timeoutMs of the one before it
    // (the window not closed as long after the last) fails the test, and
    // every window still open is then cancelled so that `show` returns: a
    // hang is caught, however slowly a loaded machine opens each window.
    // True when `show` returned by itself, every step done.
    bool Run(const std::function<void()>& show, int timeoutMs = 20000)
    {
        timeoutMs_ = DWORD(timeoutMs);
        deadline_ = GetTickCount() + timeoutMs_;
        active() = this;
        UINT_PTR timer = SetTimer(nullptr, 0, 15, Tick);
        show();
        KillTimer(nullptr, timer);
        active() = nullptr;
        if (next_ < steps_.size())
            ADD_FAILURE() << "never reached: " << steps_[next_].what;
        else if (cancelled_)
            ADD_FAILURE() << "the window did not close by itself after the last step";
        return next_ == steps_.size() && !cancelled_;
    }

private:
    struct Step {
        std::string what;
        Find ready;
        Act act;
    };

    static Script*& active()
    {
        static Script* script = nullptr;
        return script;
    }

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        Script* script = active();
        if (!script)
            return;
        if (int(GetTickCount() - script->deadline_) > 0) {
            script->CancelEverything();
            return;
        }
        if (script->next_ >= script->steps_.size())
            return;
        Step& step = script->steps_[script->next_];
        HWND window = step.ready();
        if (!window)
            return;
        ++script->next_;
        script->deadline_ = GetTickCount() + script->timeoutMs_;
        // A step's action may open a modal window of its own: the steps
        // after it play inside that window's loop.
        Act act = step.act;
        act(window);
    }

    void CancelEverything()
    {
        cancelled_ = true;
        EndMenu();
        if (HWND dialog = FindDialog())
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    bool cancelled_ = false;
    DWORD timeoutMs_ = 0;
    DWORD deadline_ = 0;
};

}  // namespace dialog_driver
