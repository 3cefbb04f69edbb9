#include "online/network_addresses.h"

#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "online/feeds/web_address.h"

bool AcceptNetworkAddress(const std::wstring& address)
{
    if (feeds::IsWebAddress(address))
        return true;
    SpeakWideString(std::wstring(Translate("Not a web address: ")) + address, true);
    return false;
}

std::vector<std::wstring> KeepNetworkAddresses(const std::vector<std::wstring>& addresses)
{
    std::vector<std::wstring> kept;
    for (const std::wstring& address : addresses)
        if (AcceptNetworkAddress(address))
            kept.push_back(address);
    return kept;
}
