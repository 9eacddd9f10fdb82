#include "service/account/AccountService.h"

namespace svc {

AccountService::AccountService(AccountStore &store, Scheduler &scheduler, AccountOptions options)
    : m_store(store),
      m_scheduler(scheduler),
      m_turns(store, scheduler),
      m_waits(store, scheduler, m_turns),
      m_signIn(store, scheduler, std::move(options), m_waits),
      m_pairing(store, scheduler, m_signIn, m_waits),
      m_keyRequests(store, scheduler, m_waits),
      m_pushTargets(store),
      m_signed(store, scheduler, m_turns)
{
    // Changes made through other instances on the same database wake the devices waiting here.
    m_store.watchChanges(m_scheduler,
                         [this](int64_t account) { m_turns.run([this, account] { m_waits.changedElsewhere(account); }); });
}

AccountService::~AccountService()
{
    m_store.watchChanges(m_scheduler, {});
}

} // namespace svc
