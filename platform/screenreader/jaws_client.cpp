// JAWS through its registered automation object, driven by name through
// IDispatch so that no type library or header of it is needed.
#include <windows.h>
#include <oleauto.h>

#include "platform/screenreader/screen_reader_backends.h"

// UI thread only.
static IDispatch* gJawsApi = nullptr;
// Both ids are read only while gJawsApi is set, and each successful ConnectJaws writes them again,
// so DropJaws does not need to reset them.
static DISPID gJawsSayString = DISPID_UNKNOWN;
static DISPID gJawsStopSpeech = DISPID_UNKNOWN;
// It stays set across DropJaws, so connecting again after a drop does not initialize COM a second
// time on this thread.
static bool gJawsComStarted = false;  // this module called CoInitializeEx

static bool JawsWindowExists() { return FindWindowW(L"JFWUI2", nullptr) != nullptr; }

// Resolves one method name to the dispatch id that Invoke needs, using the user's default locale;
// an unknown name gives false.
static bool FindMethod(IDispatch* api, const wchar_t* name, DISPID* id)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return SUCCEEDED(api->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id));
}

// Reuses the cached object if there is one; otherwise it creates the object from its ProgID, in
// process or out of process, and caches it only once both methods resolve. Any failure leaves
// gJawsApi null, so the next JawsIsRunning tries again.
static bool ConnectJaws()
{
    if (gJawsApi)
        return true;
    // RPC_E_CHANGED_MODE means this thread already runs COM in multithreaded mode; the code goes
    // on without owning that initialization, so JawsRelease will not uninitialize it.
    if (!gJawsComStarted) {
        HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_FALSE: already started on this thread, still ours to balance.
        if (started == S_OK || started == S_FALSE)
            gJawsComStarted = true;
        else if (started != RPC_E_CHANGED_MODE)
            return false;
    }
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"FreedomSci.JawsApi", &clsid)))
        return false;
    IDispatch* api = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&api))) ||
        !api)
        return false;
    // On failure the ids may be half written, but gJawsApi stays null, so they are never used.
    if (!FindMethod(api, L"SayString", &gJawsSayString) || !FindMethod(api, L"StopSpeech", &gJawsStopSpeech)) {
        api->Release();
        return false;
    }
    gJawsApi = api;
    return true;
}

static void DropJaws()
{
    if (gJawsApi)
        gJawsApi->Release();
    gJawsApi = nullptr;
}

// The window check runs first; when the window is gone, the stale object is released so a
// restarted JAWS gets a fresh one.
bool JawsIsRunning()
{
    if (!JawsWindowExists()) {
        DropJaws();
        return false;
    }
    return ConnectJaws();
}

bool JawsSpeak(const wchar_t* text, bool interrupt)
{
    if (!gJawsApi)
        return false;
    BSTR said = SysAllocString(text);
    if (!said)
        return false;
    // Arguments go in reverse order: the flush flag is the second parameter.
    VARIANTARG args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_BOOL;
    args[0].boolVal = interrupt ? VARIANT_TRUE : VARIANT_FALSE;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = said;
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = gJawsApi->Invoke(gJawsSayString, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                                  nullptr, nullptr);
    SysFreeString(said);
    // The call counts as spoken unless Invoke failed or JAWS explicitly returned false; any other
    // result type, such as an empty variant, counts as success.
    bool ok = SUCCEEDED(hr) && !(result.vt == VT_BOOL && result.boolVal == VARIANT_FALSE);
    VariantClear(&result);
    if (FAILED(hr))
        DropJaws();  // JAWS went away; connect afresh next time
    return ok;
}

void JawsStop()
{
    if (!gJawsApi)
        return;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = gJawsApi->Invoke(gJawsStopSpeech, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result,
                                  nullptr, nullptr);
    VariantClear(&result);
    if (FAILED(hr))
        DropJaws();
}

// The object is released before CoUninitialize, while COM is still initialized on this thread.
void JawsRelease()
{
    DropJaws();
    if (gJawsComStarted) {
        CoUninitialize();
        gJawsComStarted = false;
    }
}
