// A loopback HTTP server for unit tests that open URLs: fixed bodies with or
// without a length (honouring Range requests or not), endless streams paced
// a little faster than they play, and a port where nothing listens. Never
// reaches beyond 127.0.0.1.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace http_test {

// Winsock, resolved at run time (the test programs link no socket library).
struct Sockets {
    int(WSAAPI* startup)(WORD, LPWSADATA) = nullptr;
    SOCKET(WSAAPI* socket)(int, int, int) = nullptr;
    int(WSAAPI* bind)(SOCKET, const sockaddr*, int) = nullptr;
    int(WSAAPI* getsockname)(SOCKET, sockaddr*, int*) = nullptr;
    int(WSAAPI* listen)(SOCKET, int) = nullptr;
    SOCKET(WSAAPI* accept)(SOCKET, sockaddr*, int*) = nullptr;
    int(WSAAPI* recv)(SOCKET, char*, int, int) = nullptr;
    int(WSAAPI* send)(SOCKET, const char*, int, int) = nullptr;
    int(WSAAPI* closesocket)(SOCKET) = nullptr;
    bool Load()
    {
        HMODULE dll = LoadLibraryW(L"ws2_32.dll");
        if (!dll)
            return false;
        auto get = [dll](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
                reinterpret_cast<void*>(GetProcAddress(dll, name)));
            return fn != nullptr;
        };
        return get(startup, "WSAStartup") && get(socket, "socket") && get(bind, "bind") &&
               get(getsockname, "getsockname") && get(listen, "listen") && get(accept, "accept") && get(recv, "recv") &&
               get(send, "send") && get(closesocket, "closesocket");
    }

    // A listening socket on 127.0.0.1 at a port the system picks.
    SOCKET ListenOnLoopback(int* port, int backlog = 16)
    {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET)
            return s;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = 0x0100007F;  // 127.0.0.1 in network order
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int size = sizeof address;
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
        *port = ((address.sin_port & 0xFF) << 8) | (address.sin_port >> 8);
        listen(s, backlog);
        return s;
    }

    // Reads up to the blank line that ends a request's head; on failure the
    // connection is closed.
    bool ReadRequestHead(SOCKET client, std::string* request)
    {
        char buffer[2048];
        while (request->find("\r\n\r\n") == std::string::npos) {
            int n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closesocket(client);
                return false;
            }
            request->append(buffer, size_t(n));
        }
        return true;
    }

    bool SendAll(SOCKET client, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            int n = send(client, bytes.data() + sent, int(std::min<size_t>(bytes.size() - sent, 65536)), 0);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }
};

// Writes a whole answer by hand (hostile servers: a redirect loop, a drip,
// a cut-off body, silence). `stop` turns true when the test ends.
using RawAnswer =
    std::function<void(Sockets& ws, SOCKET client, const std::string& request, const std::atomic<bool>& stop)>;

struct Route {
    std::string body;
    std::string contentType = "audio/mpeg";
    bool withLength = true;   // send Content-Length
    bool honourRange = true;  // answer "Range: bytes=N-" with 206
    bool endless = false;     // loop the body forever, no length (a live station)
    RawAnswer raw;            // when set, answers instead of all the above
};

// A route answered by `answer` alone.
inline Route Raw(RawAnswer answer)
{
    Route route;
    route.raw = std::move(answer);
    return route;
}

class Server {
public:
    Server()
    {
        ready_ = ws_.Load();
        if (!ready_)
            return;
        WSADATA data;
        ws_.startup(MAKEWORD(2, 2), &data);
        listener_ = ws_.ListenOnLoopback(&port_);
        SOCKET closed = ws_.ListenOnLoopback(&closedPort_);
        ws_.closesocket(closed);  // nothing listens there any more
        ready_ = listener_ != INVALID_SOCKET && port_ != 0;
        if (ready_)
            thread_ = std::thread([this] { Serve(); });
    }
    ~Server()
    {
        if (listener_ == INVALID_SOCKET)
            return;
        stop_ = true;
        ws_.closesocket(listener_);
        if (thread_.joinable())
            thread_.join();
        for (std::thread& t : clients_)
            t.join();
    }
    bool Ready() const { return ready_; }
    void Add(const std::string& path, Route route)
    {
        std::lock_guard<std::mutex> lock(lock_);
        routes_[path] = std::move(route);
    }
    std::wstring Url(const std::string& path) const
    {
        return L"http://127.0.0.1:" + std::to_wstring(port_) + std::wstring(path.begin(), path.end());
    }
    std::wstring ClosedPortUrl(const std::string& path) const
    {
        return L"http://127.0.0.1:" + std::to_wstring(closedPort_) + std::wstring(path.begin(), path.end());
    }
    // The Range header values received for a path, in order ("" when none).
    std::vector<std::string> RangesAsked(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(lock_);
        return ranges_[path];
    }
    // The request heads received for a path, in order.
    std::vector<std::string> Requests(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(lock_);
        return requests_[path];
    }
    // The request targets (path and query) received for a path, in order.
    std::vector<std::string> Targets(const std::string& path)
    {
        std::vector<std::string> targets;
        for (const std::string& head : Requests(path)) {
            size_t start = head.find(' ') + 1;
            targets.push_back(head.substr(start, head.find(' ', start) - start));
        }
        return targets;
    }
    // How many requests reached any path.
    size_t RequestCount()
    {
        std::lock_guard<std::mutex> lock(lock_);
        size_t n = 0;
        for (const auto& [path, heads] : requests_)
            n += heads.size();
        return n;
    }

private:
    void Serve()
    {
        while (!stop_) {
            SOCKET client = ws_.accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            clients_.emplace_back([this, client] { Answer(client); });
        }
    }

    static std::string HeaderValue(const std::string& request, const std::string& lowerName)
    {
        std::string lower = request;
        for (char& c : lower)
            c = char(tolower(static_cast<unsigned char>(c)));
        size_t at = lower.find("\r\n" + lowerName + ":");
        if (at == std::string::npos)
            return {};
        size_t start = at + 3 + lowerName.size();
        size_t end = request.find("\r\n", start);
        std::string value = request.substr(start, end - start);
        while (!value.empty() && value.front() == ' ')
            value.erase(value.begin());
        return value;
    }

    void Answer(SOCKET client)
    {
        std::string request;
        if (!ws_.ReadRequestHead(client, &request))
            return;
        size_t pathStart = request.find(' ') + 1;
        std::string target = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
        // Routes are looked up by path; the query is in the recorded head.
        std::string path = target.substr(0, target.find('?'));
        std::string range = HeaderValue(request, "range");
        Route route;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(lock_);
            ranges_[path].push_back(range);
            requests_[path].push_back(request);
            auto it = routes_.find(path);
            if (it != routes_.end()) {
                route = it->second;
                found = true;
            }
        }
        if (!found) {
            ws_.SendAll(client, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        } else if (route.raw) {
            route.raw(ws_, client, request, stop_);
        } else if (route.endless) {
            std::string head = "HTTP/1.0 200 OK\r\nContent-Type: " + route.contentType + "\r\nicy-br: 128\r\n\r\n";
            if (ws_.SendAll(client, head))
                Stream(client, route.body);
        } else {
            size_t offset = 0;
            if (route.honourRange && range.rfind("bytes=", 0) == 0)
                offset = size_t(strtoull(range.c_str() + 6, nullptr, 10));
            std::string head;
            if (offset > 0 && offset < route.body.size()) {
                head = "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes " + std::to_string(offset) + "-" +
                       std::to_string(route.body.size() - 1) + "/" + std::to_string(route.body.size()) + "\r\n";
            } else {
                offset = 0;
                head = "HTTP/1.0 200 OK\r\n";
            }
            head += "Content-Type: " + route.contentType + "\r\n";
            if (route.withLength)
                head += "Content-Length: " + std::to_string(route.body.size() - offset) + "\r\n";
            head += "\r\n";
            ws_.SendAll(client, head) && ws_.SendAll(client, route.body.substr(offset));
        }
        ws_.closesocket(client);
    }

    // A burst, then a little faster than 128 kbps, until the test ends or
    // the client goes away.
    void Stream(SOCKET client, const std::string& body)
    {
        size_t offset = 0;
        auto next = [&](size_t n) {
            std::string chunk;
            while (chunk.size() < n) {
                size_t take = std::min(n - chunk.size(), body.size() - offset);
                chunk.append(body, offset, take);
                offset = (offset + take) % body.size();
            }
            return chunk;
        };
        if (!ws_.SendAll(client, next(65536)))
            return;
        while (!stop_) {
            if (!ws_.SendAll(client, next(4096)))
                return;
            for (int i = 0; i < 20 && !stop_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    Sockets ws_;
    bool ready_ = false;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    int closedPort_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> clients_;  // Serve thread only, joined at the end
    std::mutex lock_;
    std::map<std::string, Route> routes_;
    std::map<std::string, std::vector<std::string>> ranges_;
    std::map<std::string, std::vector<std::string>> requests_;
};

}  // namespace http_test
