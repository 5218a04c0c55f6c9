#include "webserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/resource.h>

#include "historyerror.h"

namespace brellion {
namespace {

// What one request gathers between the library's calls.
struct TPending {
    TWebRequest Request;
    bool TooLarge = false;
};

MHD_Result Queue(MHD_Connection* connection, TWebResponse answer)
{
    // The library sends the body from where it is, a large one uncopied, and frees it when done.
    auto* body = new std::string(std::move(answer.Body));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), [](void* text) { delete static_cast<std::string*>(text); }, body);
    if (response == nullptr) {
        delete body;
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.Type.c_str());
    for (const auto& [name, value] : answer.Headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.Status), response);
    MHD_destroy_response(response);
    return queued;
}

TWebResponse Refusal(int status, const char* message)
{
    TWebResponse response;
    response.Status = status;
    response.Body = std::string("{\"status\": ") + std::to_string(status) + ", \"message\": \"" + message + "\"}\n";
    response.Headers.emplace_back("Connection", "close");
    return response;
}

MHD_Result Collect(void* into, MHD_ValueKind, const char* key, const char* value)
{
    auto* values = static_cast<std::map<std::string, std::string>*>(into);
    std::string name(key != nullptr ? key : "");
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    (*values)[name] = value != nullptr ? value : "";
    return MHD_YES;
}

MHD_Result CollectAsIs(void* into, MHD_ValueKind, const char* key, const char* value)
{
    (*static_cast<std::map<std::string, std::string>*>(into))[key != nullptr ? key : ""] =
        value != nullptr ? value : "";
    return MHD_YES;
}

std::string PeerOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (info->client_addr->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(info->client_addr)->sin_addr, text, sizeof text);
    else if (info->client_addr->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(info->client_addr)->sin6_addr, text, sizeof text);
    return text;
}

MHD_Result OnRequest(void* self, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char* upload, std::size_t* uploadSize, void** state)
{
    const auto& server = *static_cast<const TWebServer*>(self);
    const TWebServerOptions& options = server.Options();
    if (*state == nullptr) {
        auto pending = std::make_unique<TPending>();
        const int headers = MHD_get_connection_values(connection, MHD_HEADER_KIND, &Collect, &pending->Request.Headers);
        if (headers > static_cast<int>(options.MaxHeaders))
            return Queue(connection, Refusal(431, "too many header lines"));
        const auto length = pending->Request.Headers.find("content-length");
        std::size_t declared = 0;
        if (length != pending->Request.Headers.end() &&
            (std::from_chars(length->second.data(), length->second.data() + length->second.size(), declared).ec !=
                 std::errc() ||
             declared > options.MaxBody))
            return Queue(connection, Refusal(413, "the request's body is too large"));
        pending->Request.Method = method;
        pending->Request.Path = url;
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &CollectAsIs, &pending->Request.Query);
        MHD_get_connection_values(connection, MHD_COOKIE_KIND, &CollectAsIs, &pending->Request.Cookies);
        pending->Request.Peer = PeerOf(connection);
        *state = pending.release();
        return MHD_YES;
    }
    auto* pending = static_cast<TPending*>(*state);
    if (*uploadSize != 0) {
        if (pending->Request.Body.size() + *uploadSize > options.MaxBody)
            pending->TooLarge = true;
        else
            pending->Request.Body.append(upload, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    if (pending->TooLarge)
        return Queue(connection, Refusal(413, "the request's body is too large"));
    return Queue(connection, server.Answer()(pending->Request));
}

void OnCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode)
{
    delete static_cast<TPending*>(*state);
    *state = nullptr;
}

// Room for every connection the server takes, as far as the hard limit lets.
void RaiseFileLimit(unsigned connections)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, connections + 1024);
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

TWebServer::TWebServer(TWebServerOptions options, TWebAnswer answer)
    : options_(std::move(options)),
      answer_(std::move(answer))
{
}

TWebServer::~TWebServer()
{
    if (daemon_ != nullptr)
        MHD_stop_daemon(daemon_);
}

void TWebServer::Start()
{
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const sockaddr* address = nullptr;
    if (options_.Listen.IPv6) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(options_.Listen.Port));
        ::inet_pton(AF_INET6, options_.Listen.Host.c_str(), &v6.sin6_addr);
        address = reinterpret_cast<const sockaddr*>(&v6);
    } else {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(options_.Listen.Port));
        ::inet_pton(AF_INET, options_.Listen.Host.c_str(), &v4.sin_addr);
        address = reinterpret_cast<const sockaddr*>(&v4);
    }
    RaiseFileLimit(options_.MaxConnections);
    const bool tls = !options_.Certificate.empty() && !options_.Key.empty();
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
    if (options_.Listen.IPv6)
        flags |= MHD_USE_IPv6;
    if (tls)
        flags |= MHD_USE_TLS;
    // The library reads its options up to MHD_OPTION_END; the TLS ones are left out without TLS.
    const MHD_OptionItem tlsOptions[] = {
        {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(options_.Certificate.c_str())},
        {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(options_.Key.c_str())},
        {MHD_OPTION_END, 0, nullptr},
    };
    const MHD_OptionItem noOptions[] = {{MHD_OPTION_END, 0, nullptr}};
    daemon_ = MHD_start_daemon(flags, static_cast<std::uint16_t>(options_.Listen.Port), nullptr, nullptr, &OnRequest,
                               this, MHD_OPTION_SOCK_ADDR, address, MHD_OPTION_THREAD_POOL_SIZE, options_.Threads,
                               MHD_OPTION_CONNECTION_LIMIT, options_.MaxConnections, MHD_OPTION_CONNECTION_TIMEOUT,
                               options_.Timeout, MHD_OPTION_CONNECTION_MEMORY_LIMIT, options_.MaxHeaderBytes,
                               MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, nullptr, MHD_OPTION_ARRAY,
                               tls ? tlsOptions : noOptions, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        const int error = errno;
        throw THistoryError(std::error_code(error != 0 ? error : EADDRINUSE, std::generic_category()),
                            "The web server cannot listen on " + options_.Listen.Host + " port " +
                                std::to_string(options_.Listen.Port) + ": " +
                                std::strerror(error != 0 ? error : EADDRINUSE));
    }
}

int TWebServer::Port() const
{
    if (daemon_ == nullptr)
        return 0;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    return info != nullptr ? info->port : options_.Listen.Port;
}

}  // namespace brellion
