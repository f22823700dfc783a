#include "platform/Firewall.h"

namespace platform {

namespace {

// Desktop Linux firewalls (nftables, firewalld, ufw) filter by port and zone,
// not by program file, and changing them needs root: there is nothing to
// authorise a program with.
class NoFirewallService : public FirewallService
{
public:
    bool CreateManager(std::unique_ptr<FirewallManager>&) override { return false; }
    bool CreateAuthorizedApplication(std::unique_ptr<FirewallAuthorizedApplication>&) override
    {
        return false;
    }
    bool CreateOpenPort(std::unique_ptr<FirewallOpenPort>&) override { return false; }
};

} // namespace

FirewallService& SystemFirewall()
{
    static NoFirewallService service;
    return service;
}

} // namespace platform
