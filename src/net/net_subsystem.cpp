/*
 * Registers the HTTP kind, when the registry has a factory, against this subsystem's request list.
 */
#include "net/net_subsystem.h"

#include "net/kova_http.h"

namespace kova {

void TNetSubsystem::Register(TSubsystemRegistry& registry) {
  if (registry.kinds) RegisterHttpKind(*registry.kinds, requests_);
}

}  // namespace kova
