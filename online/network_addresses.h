// Addresses that came from the network (a feed's enclosures, a station of
// a directory's answer, a stream of a playlist a server sent) are played or
// downloaded only when they are web addresses: a drive path, a share or a
// file: URL among them must never make this computer open a file of its
// own. Every such hand-over to the player or the downloads goes through
// here; what the user typed or chose from disk does not. UI thread.
#pragma once

#include <string>
#include <vector>

// True for an http:// or https:// address; otherwise the user hears "Not a
// web address: " and the text (its first 97 characters and "..." when it
// is longer than 100), and nothing is touched.
bool AcceptNetworkAddress(const std::wstring& address);

// The web addresses among them, in order; each other one is said as above.
std::vector<std::wstring> KeepNetworkAddresses(const std::vector<std::wstring>& addresses);
