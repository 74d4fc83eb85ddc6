/*
 * Turns a libcurl result code, with the system error number it reported, into the client's message
 * text. Failure picks the message by code and hands connection failures to ConnectFailure, which
 * picks by error number; NetFailureText renders the choice through MsgText. Codes not listed fall
 * back to the generic failure message.
 */
#include "net/http_failure.h"

#include <curl/curl.h>

#include <cerrno>

#include "core/messages.h"

namespace kova {

namespace {

// Used only for CURLE_COULDNT_CONNECT; an error number outside these four, 0 included, gives the
// generic cannot-connect text.
TMsg ConnectFailure(long os_errno) {
  switch (os_errno) {
    case ECONNREFUSED: return TMsg::NetConnectionRefused;
    case EHOSTUNREACH: return TMsg::NetHostUnreachable;
    case ENETUNREACH: return TMsg::NetNetworkUnreachable;
    case ETIMEDOUT: return TMsg::NetTimedOut;
    default: return TMsg::NetCannotConnect;
  }
}

TMsg Failure(int code, long os_errno) {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_RESOLVE_HOST: return TMsg::NetHostNotFound;
    case CURLE_COULDNT_RESOLVE_PROXY: return TMsg::NetProxyNotFound;
    case CURLE_COULDNT_CONNECT: return ConnectFailure(os_errno);
    case CURLE_OPERATION_TIMEDOUT: return TMsg::NetTimedOut;
    case CURLE_URL_MALFORMAT: return TMsg::NetMalformedUrl;
    case CURLE_UNSUPPORTED_PROTOCOL: return TMsg::NetUnsupportedProtocol;
    case CURLE_GOT_NOTHING: return TMsg::NetNothingReceived;
    case CURLE_PARTIAL_FILE: return TMsg::NetDocumentCut;
    case CURLE_WEIRD_SERVER_REPLY: return TMsg::NetBadResponse;
    // A reset by the peer gets one text in either direction; any other error number keeps the
    // direction's own failure text.
    case CURLE_SEND_ERROR: return os_errno == ECONNRESET ? TMsg::NetConnectionReset : TMsg::NetSendFailed;
    case CURLE_RECV_ERROR: return os_errno == ECONNRESET ? TMsg::NetConnectionReset : TMsg::NetReceiveFailed;
    // The TLS handshake, certificate, cipher and engine failures listed here share one message.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
      return TMsg::NetSecureFailed;
    default: return TMsg::NetFailed;
  }
}

}  // namespace

std::string NetFailureText(int curl_code, long os_errno) { return MsgText(Failure(curl_code, os_errno)); }

}  // namespace kova
