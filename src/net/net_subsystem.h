// The net subsystem: the HTTP components of a session (see core/subsystem.h). It registers the
// HTTP component's kind and owns the list of the running requests (over the platform's libcurl),
// whose results reach the script through the session's mailbox; its Stop ends them all, so that closing the game while a
// request runs (or stalls) waits for nothing and queues no event.
#pragma once

#include <string_view>

#include "core/subsystem.h"
#include "net/http_request.h"
#include "script/interpreter/mailbox.h"

namespace kova {

class TNetSubsystem : public TSubsystem {
 public:
  // `mailbox`, `curl` (nullptr: none, every request fails) and `threads` (where the requests'
  // threads come from) must outlive the subsystem, and the subsystem every HTTP component.
  TNetSubsystem(TMailbox& mailbox, plat::TCurlLibrary* curl, plat::IThreadStarter& threads, THttpLimits limits = {})
      : requests_(mailbox, curl, threads, limits) {}

  std::string_view Name() const override { return "net"; }
  void Register(TSubsystemRegistry& registry) override;
  void Stop() override { requests_.StopAll(); }

 private:
  THttpRequests requests_;
};

}  // namespace kova
