#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "weblisten.h"
#include "webrequest.h"

struct MHD_Daemon;

namespace brellion {

// What the server takes and how long it waits: beyond these a request is refused.
struct TWebServerOptions {
    TWebListen Listen;
    // PEM texts; TLS when both are given.
    std::string Certificate;
    std::string Key;
    unsigned Threads = 4;
    unsigned MaxConnections = 12000;
    // Seconds a connection may stay silent.
    unsigned Timeout = 10;
    std::size_t MaxBody = 64 * 1024;
    // The most a request's line and headers may take, and how many headers.
    std::size_t MaxHeaderBytes = 16 * 1024;
    unsigned MaxHeaders = 64;
};

using TWebAnswer = std::function<TWebResponse(const TWebRequest&)>;

// The HTTP server (libmicrohttpd) on threads of its own, each request handed to answer there.
class TWebServer final {
public:
    TWebServer(TWebServerOptions options, TWebAnswer answer);
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;
    // Stops taking requests and waits for those being answered.
    ~TWebServer();

    // Listens; raises THistoryError naming the address when it cannot.
    void Start();
    // The port it listens on, as asked or as the system chose for port 0.
    int Port() const;

    // For the library's callbacks.
    const TWebServerOptions& Options() const { return options_; }
    const TWebAnswer& Answer() const { return answer_; }

private:
    TWebServerOptions options_;
    TWebAnswer answer_;
    MHD_Daemon* daemon_ = nullptr;
};

}  // namespace brellion
