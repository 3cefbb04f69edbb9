/*
 * Gates addresses from the network through feeds::IsWebAddress, speaking the start of each one
 * refused.
 */
#include "online/network_addresses.h"

#include "foundation/localisation.h"
#include "foundation/speech_queue.h"
#include "online/feeds/web_address.h"

namespace {

// A feed may hold megabytes in one address: the user hears its start.
constexpr size_t kSpokenAddressLength = 100;

std::wstring SpokenStart(const std::wstring& address)
{
    if (address.size() <= kSpokenAddressLength)
        return address;
    // 97 characters and "..." make 100; if the 97th is a high surrogate, 96 are kept so the pair
    // is not split.
    size_t keep = kSpokenAddressLength - 3;
    // Never half of a surrogate pair.
    if (address[keep - 1] >= 0xD800 && address[keep - 1] <= 0xDBFF)
        --keep;
    return address.substr(0, keep) + L"...";
}

}  // namespace

bool AcceptNetworkAddress(const std::wstring& address)
{
    if (feeds::IsWebAddress(address))
        return true;
    SpeakWideString(std::wstring(Translate("Not a web address: ")) + SpokenStart(address), true);
    return false;
}

std::vector<std::wstring> KeepNetworkAddresses(const std::vector<std::wstring>& addresses)
{
    std::vector<std::wstring> kept;
    // Each refused address is spoken on its own, in order.
    for (const std::wstring& address : addresses)
        if (AcceptNetworkAddress(address))
            kept.push_back(address);
    return kept;
}
