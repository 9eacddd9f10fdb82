/*
 * Binds the daemon's request names to C++ types at compile time, so a caller picks one entry as a
 * template argument and gets the matching parameter and reply types with it. The entries hold no
 * state and need no instance; they are only read for their constant and their two aliases or
 * nested records. encodeParams turns the parameters into request text, the caller sends that under
 * the entry's name, and decodeReply, given the same entry, turns the answer back into a record. A
 * wire name can belong to several entries when uses of one method differ in what they send or
 * accept, so the entry, not the name, identifies a use.
 */
#pragma once

// The daemon protocol as the app speaks it: one entry per use of a method, naming the method,
// the parameter record sent with it and the record its reply is read into. A request encodes
// `Params` with daemonJSONEncoder and decodes the reply text as `Reply` with daemonJSONDecoder
// (encodeParams / decodeReply below). `Reply` is std::optional<...> where a null reply means no
// record, and NoResult where the reply is not used.
//
// Replies of a few methods are records of other areas (API keys held by the daemon, the daemon's
// self-update, the custom provider, usage and plan limits); they are only declared here. The
// openings requests ("openings.list", "openings.add", "openings.update", "openings.remove",
// "openings.reorder", "openings.move_to_server") declare their records beside the openings.
// "browser.answer" is sent outside the request path with a free JSON object.

#include "connection/wire/AgentInfo.h"
#include "connection/wire/ChatLink.h"
#include "connection/wire/Content.h"
#include "connection/wire/DaemonCoders.h"
#include "connection/wire/DaemonHello.h"
#include "connection/wire/Replies.h"
#include "connection/wire/RequestParams.h"
#include "connection/wire/ScheduleInfo.h"
#include "connection/wire/SessionEvent.h"
#include "connection/wire/SessionInfo.h"
#include "connection/wire/TerminalInfo.h"

#include <QString>
#include <QStringList>

#include <optional>

// Naming an incomplete type in an alias is allowed, even inside std::optional, which keeps the
// headers of these areas out of every user of this one. Code that calls decodeReply for an entry
// using one of them must include its full definition first, or the template will not compile.
struct CredentialList;
struct DaemonUpdate;
struct ProviderAnswer;
struct UsageAnswer;
struct UsageSummary;
struct PlanLimits;

// Serves as a scope, not as an object. A nested entry hides a global type of the same name for
// everything inside, which is why some replies below are written with a leading `::`.
struct DaemonMethods {
    // ---- Chats --------------------------------------------------------------------------

    struct SessionsList {
        // A static constexpr member is implicitly inline from C++17 on, so these names need no
        // definition in a source file, however many files include them.
        static constexpr const char *name = "sessions.list";
        using Params = Watch;
        using Reply = SessionList;
    };
    struct SessionsListArchived {
        // Shares its wire name with SessionsList, and the parameters alone tell the two requests
        // apart. The reply is optional here, so a null answer becomes an empty optional that the
        // caller has to check before reading the list.
        static constexpr const char *name = "sessions.list";
        struct Params {
            bool archived = true;
            QJsonObject toJson() const;
        };
        using Reply = std::optional<SessionList>;
    };
    struct SessionCreate {
        static constexpr const char *name = "session.create";
        // A plain aggregate, like the other parameter records declared here, so positional braces
        // fill it in declaration order. `agent` and `cwd` are both QString: reordering them would
        // still compile at such a call and send each value in the other's place.
        struct Params {
            QString agent;
            QString cwd;
            // Starts at `ask`, so a record whose caller never sets a mode does not ask for a
            // looser one by accident.
            Permissions permissions = Permissions::ask;
            StringMap config;
            // An empty optional (no keys stated) and a present but empty map are different values,
            // so don't fold one into the other when filling this.
            std::optional<StringMap> keys;
            CompactChoice compact; // under "compact_at"
            QJsonObject toJson() const;
        };
        using Reply = SessionReply;
    };
    struct SessionAttach {
        static constexpr const char *name = "session.attach";
        struct Params {
            QString sessionId;
            qint64 afterSeq = 0;
            std::optional<qint64> tail;
            std::optional<bool> light;
            QJsonObject toJson() const;
        };
        using Reply = AttachReply;
    };
    struct SessionHistory {
        static constexpr const char *name = "session.history";
        struct Params {
            QString sessionId;
            // Neither this nor `limit` is optional, so nothing distinguishes a forgotten value
            // from a deliberate 0. The caller has to set both.
            qint64 beforeSeq = 0;
            qint64 limit = 0;
            bool light = false;
            QJsonObject toJson() const;
        };
        using Reply = HistoryReply;
    };
    // "session.event": one whole event by its seq.
    struct SessionEventFetch {
        static constexpr const char *name = "session.event";
        struct Params {
            QString sessionId;
            qint64 seq = 0;
            QJsonObject toJson() const;
        };
        using Reply = StoredEvent;
    };
    struct SessionPrompt {
        static constexpr const char *name = "session.prompt";
        struct Params {
            QString sessionId;
            QList<Content> content;
            // Keep this id after sending: if the message ends up queued, SessionUnqueue and
            // SessionSendNow name it by this id together with the chat's.
            QString clientId;
            std::optional<bool> now;
            QJsonObject toJson() const;
        };
        struct Reply {
            // Has three states: absent, false and true. With a reply of false, `if (reply.queued)`
            // still passes, because it tests presence; read it with `value_or(false)` or compare
            // the value.
            std::optional<bool> queued;
            static Reply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        };
    };
    struct SessionGoal {
        static constexpr const char *name = "session.goal";
        struct Params {
            QString sessionId;
            QList<Content> content;
            qint64 maxMinutes = 0;
            // Optional here but not in SessionCreate: a goal can leave the mode unstated, while a
            // new chat carries one in its record from the start.
            std::optional<Permissions> permissions;
            QString clientId;
            QJsonObject toJson() const;
        };
        using Reply = NoResult;
    };
    // Names a queued message by the client id it was sent with.
    struct QueuedParams {
        // Shared by SessionUnqueue and SessionSendNow, so a field added here reaches both
        // requests.
        QString sessionId;
        QString clientId;
        QJsonObject toJson() const;
    };
    struct SessionUnqueue {
        static constexpr const char *name = "session.unqueue";
        using Params = QueuedParams;
        struct Reply {
            // A reply that decodes without an exception only means the request was answered.
            // Whether the message was taken out of the queue is told by this flag.
            bool removed = false;
            static Reply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        };
    };
    struct SessionSendNow {
        static constexpr const char *name = "session.send_now";
        using Params = QueuedParams;
        struct Reply {
            // As with `removed` above, look at the flag and not just at the absence of an error.
            bool sent = false;
            static Reply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        };
    };
    struct SessionCancel {
        static constexpr const char *name = "session.cancel";
        using Params = SessionParams;
        using Reply = NoResult;
    };
    struct SessionClose {
        static constexpr const char *name = "session.close";
        using Params = SessionParams;
        using Reply = NoResult;
    };
    struct SessionDelete {
        static constexpr const char *name = "session.delete";
        using Params = SessionParams;
        using Reply = NoResult;
    };
    struct SessionArchive {
        // Archiving and unarchiving answer with a SessionReply, so the caller can refresh its copy
        // of the chat from the reply. Cancel, close and delete give nothing to read back.
        static constexpr const char *name = "session.archive";
        using Params = SessionParams;
        using Reply = SessionReply;
    };
    struct SessionUnarchive {
        static constexpr const char *name = "session.unarchive";
        using Params = SessionParams;
        using Reply = SessionReply;
    };
    // The reply is the new chat.
    struct SessionFork {
        // The id in the parameters is that of the chat being forked. Take the id of the new chat
        // from the reply and don't go on using the one that was sent.
        static constexpr const char *name = "session.fork";
        using Params = SessionParams;
        using Reply = SessionReply;
    };
    // Read up to an event (or all of it without `seq`).
    struct SessionMarkRead {
        static constexpr const char *name = "session.mark_read";
        struct Params {
            QString sessionId;
            std::optional<qint64> seq;
            QJsonObject toJson() const;
        };
        using Reply = SessionReply;
    };
    // Mark read or unread.
    struct SessionMarkReadFlag {
        // Kept apart from SessionMarkRead although the wire name is the same: with two parameter
        // types, no single request can carry both `seq` and `read`.
        static constexpr const char *name = "session.mark_read";
        struct Params {
            QString sessionId;
            bool read = true;
            QJsonObject toJson() const;
        };
        using Reply = SessionReply;
    };
    // The chat model reads the replies of rename, set_cwd and set_keys as NoResult.
    struct SessionRename {
        static constexpr const char *name = "session.rename";
        struct Params {
            QString sessionId;
            QString title;
            QJsonObject toJson() const;
        };
        using Reply = SessionReply;
    };
    struct SessionSetCwd {
        static constexpr const char *name = "session.set_cwd";
        struct Params {
            QString sessionId;
            QString cwd;
            QJsonObject toJson() const;
        };
        using Reply = SessionReply;
    };
    struct SessionSetAgent {
        static constexpr const char *name = "session.set_agent";
        // The agent is required here, while SessionConfigure can leave it out and change only keys
        // or settings.
        struct Params {
            QString sessionId;
            QString agent;
            std::optional<StringMap> config;
            std::optional<StringMap> keys;
            QJsonObject toJson() const;
        };
        using Reply = SessionReply;
    };
    struct SessionConfigure {
        static constexpr const char *name = "session.configure";
        struct Params {
            QString sessionId;
            std::optional<QString> agent;
            // `keys` comes before `config` here, but after it in SessionSetAgent. Both have the
            // same type, so positional braces copied from one to the other would compile and put
            // key values under the settings. Assign these fields by name.
            std::optional<StringMap> keys;
            std::optional<StringMap> config;
            QJsonObject toJson() const;
        };
        using Reply = SessionReply;
    };
    struct SessionSetKeys {
        static constexpr const char *name = "session.set_keys";
        struct Params {
            QString sessionId;
            // A plain map, unlike the optional one in SessionConfigure, so this record cannot tell
            // keys that were not given from an empty set of keys.
            StringMap keys;
            QJsonObject toJson() const;
        };
        using Reply = SessionReply;
    };
    struct SessionSetConfig {
        static constexpr const char *name = "session.set_config";
        using Params = Setting;
        using Reply = NoResult;
    };
    struct SessionSetPermissions {
        static constexpr const char *name = "session.set_permissions";
        struct Params {
            QString sessionId;
            Permissions permissions = Permissions::ask;
            QJsonObject toJson() const;
        };
        using Reply = NoResult;
    };
    // "compact_at" is always written: the percent, or null without one.
    struct SessionSetCompact {
        static constexpr const char *name = "session.set_compact";
        struct Params {
            QString sessionId;
            // Leaving this empty is itself an instruction: a record with only `sessionId` filled
            // still sends a null, it does not leave the setting unmentioned.
            std::optional<qint64> compactAt;
            QJsonObject toJson() const;
        };
        using Reply = SessionReply;
    };
    struct ApprovalRespond {
        static constexpr const char *name = "approval.respond";
        struct Params {
            QString sessionId;
            QString approvalId;
            QString optionId;
            // This field and the three after it are separate optionals, and the type does not tie
            // them together. Code that fills one has to decide about the other three as well.
            std::optional<QString> deviceId;
            std::optional<QString> nonce;
            std::optional<qint64> expiresAt;
            std::optional<QString> signature;
            QJsonObject toJson() const;
        };
        using Reply = NoResult;
    };
    struct QuestionAnswer {
        static constexpr const char *name = "question.answer";
        struct Params {
            QString sessionId;
            QString questionId;
            QString action;
            // Holds values of any JSON shape, since the questions decide the fields. QMap keeps
            // its keys sorted, so the order in which answers were inserted is lost.
            std::optional<QMap<QString, JSONValue>> content;
            QJsonObject toJson() const;
        };
        using Reply = NoResult;
    };
    struct BrowserActive {
        static constexpr const char *name = "browser.active";
        using Params = BrowserActiveParams;
        using Reply = BrowserActiveAnswer;
    };

    // ---- Terminals ----------------------------------------------------------------------

    struct TerminalParams {
        // Shared by detach, close and move to server, which need nothing beyond the terminal's id.
        QString terminalId;
        QJsonObject toJson() const;
    };
    struct TerminalReply {
        TerminalInfo terminal;
        static TerminalReply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    };
    struct TerminalsList {
        static constexpr const char *name = "terminals.list";
        using Params = EmptyParams;
        using Reply = TerminalList;
    };
    struct TerminalCreate {
        static constexpr const char *name = "terminal.create";
        struct Params {
            // Zero is just the unset value, not a usable size. Fill in both `cols` and `rows`
            // before sending; AgentsLogin, by contrast, makes its size optional.
            qint64 cols = 0;
            qint64 rows = 0;
            std::optional<QString> cwd;
            std::optional<QString> fromChat;
            QJsonObject toJson() const;
        };
        using Reply = TerminalReply;
    };
    struct TerminalRename {
        static constexpr const char *name = "terminal.rename";
        struct Params {
            QString terminalId;
            QString title;
            QJsonObject toJson() const;
        };
        using Reply = TerminalReply;
    };
    // Inside this scope the plain name means this entry, so the reply alias needs the leading `::`
    // to reach the global record. Without it, `Reply` would name the entry itself and there would
    // be no record to decode into.
    struct TerminalAttach {
        static constexpr const char *name = "terminal.attach";
        struct Params {
            QString terminalId;
            std::optional<qint64> after;
            QJsonObject toJson() const;
        };
        using Reply = ::TerminalAttach;
    };
    struct TerminalInput {
        static constexpr const char *name = "terminal.input";
        struct Params {
            QString terminalId;
            // A QString, so whatever is typed or pasted has to be in text form before it is put
            // here.
            QString data;
            QJsonObject toJson() const;
        };
        using Reply = NoResult;
    };
    struct TerminalResize {
        static constexpr const char *name = "terminal.resize";
        struct Params {
            QString terminalId;
            qint64 cols = 0;
            qint64 rows = 0;
            QJsonObject toJson() const;
        };
        using Reply = NoResult;
    };
    struct TerminalDetach {
        static constexpr const char *name = "terminal.detach";
        using Params = TerminalParams;
        using Reply = NoResult;
    };
    struct TerminalClose {
        static constexpr const char *name = "terminal.close";
        using Params = TerminalParams;
        using Reply = NoResult;
    };
    // Any reply, null included, is success.
    struct TerminalMoveToServer {
        // Don't test the optional to find out whether the move worked: a null reply decodes to an
        // empty optional and still counts as done. Failure shows up as an error of the request
        // instead.
        static constexpr const char *name = "terminal.move_to_server";
        using Params = TerminalParams;
        using Reply = std::optional<NoResult>;
    };

    // ---- Agents -------------------------------------------------------------------------

    struct AgentParams {
        QString agent;
        QJsonObject toJson() const;
    };
    struct AgentReply {
        AgentInfo agent;
        static AgentReply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    };
    struct AgentsAvailable {
        static constexpr const char *name = "agents.available";
        using Params = Watch;
        using Reply = AgentList;
    };
    struct AgentsAvailableUnwatched {
        // The plain form of AgentsAvailable, for one answer without the Watch parameters. Its
        // reply may be empty, so check it before use.
        static constexpr const char *name = "agents.available";
        using Params = EmptyParams;
        using Reply = std::optional<AgentList>;
    };
    struct AgentsOptions {
        static constexpr const char *name = "agents.options";
        using Params = AgentParams;
        struct Reply {
            QList<ConfigOption> config;
            static Reply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        };
    };
    struct AgentsUpdate {
        static constexpr const char *name = "agents.update";
        struct Params {
            QString agent;
            // Can be left out, in which case the request names no target version.
            std::optional<QString> to;
            QJsonObject toJson() const;
        };
        struct Reply {
            AgentInfo agent;
            // Separate from `agent` and possibly absent, so handle a reply that has the agent's
            // record but no version.
            std::optional<QString> version;
            static Reply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        };
    };
    struct AgentsUninstall {
        static constexpr const char *name = "agents.uninstall";
        using Params = AgentParams;
        using Reply = AgentReply;
    };
    struct AgentsLoginCancel {
        static constexpr const char *name = "agents.login_cancel";
        using Params = AgentParams;
        using Reply = NoResult;
    };
    struct AgentsLogout {
        static constexpr const char *name = "agents.logout";
        using Params = AgentParams;
        using Reply = NoResult;
    };
    // Sent over a side session.
    struct AgentsLogin {
        // Login, waiting and cancelling are matched by the agent's name alone; none of the three
        // requests carries an id for a particular login. Use the same `agent` value in all of
        // them.
        static constexpr const char *name = "agents.login";
        struct Params {
            QString agent;
            std::optional<qint64> cols;
            std::optional<qint64> rows;
            QJsonObject toJson() const;
        };
        using Reply = AgentLogin;
    };
    // Sent over a side session.
    struct AgentsLoginWait {
        static constexpr const char *name = "agents.login_wait";
        using Params = AgentParams;
        using Reply = AgentLoginResult;
    };
    // Sent over a side session.
    struct AgentsLimits {
        // PlanLimits is only declared in this header, so the code that decodes this reply must
        // include its definition.
        static constexpr const char *name = "agents.limits";
        using Params = AgentParams;
        using Reply = PlanLimits;
    };

    // ---- Schedules ----------------------------------------------------------------------

    struct SchedulesList {
        static constexpr const char *name = "schedules.list";
        using Params = Watch;
        using Reply = ScheduleList;
    };
    // A chat's repeat.
    struct SchedulesCreateRepeat {
        static constexpr const char *name = "schedules.create";
        struct Params {
            QString sessionId;
            QString prompt;
            // Sent together with `timeZone`, both here and in SchedulesUpdateRepeat, so that a
            // change of timing states the zone it is meant in.
            ScheduleEvery every;
            QString timeZone;
            bool goal = false;
            QJsonObject toJson() const;
        };
        using Reply = ScheduleReply;
    };
    // A repeat's new timing.
    struct SchedulesUpdateRepeat {
        static constexpr const char *name = "schedules.update";
        struct Params {
            QString scheduleId;
            // Nothing in this record is optional, so a caller that changes only the timing must
            // still copy in the current prompt. Left untouched, it is an empty string.
            QString prompt;
            ScheduleEvery every;
            QString timeZone;
            QJsonObject toJson() const;
        };
        using Reply = ScheduleReply;
    };
    // Pause or resume.
    struct SchedulesSetEnabled {
        // Uses the same wire name as SchedulesUpdateRepeat but carries only the flag, so pausing a
        // schedule does not require knowing its prompt or timing.
        static constexpr const char *name = "schedules.update";
        struct Params {
            QString scheduleId;
            bool enabled = true;
            QJsonObject toJson() const;
        };
        using Reply = NoResult;
    };
    // The schedule editor: the method follows ScheduleParams::method().
    struct SchedulesSave {
        using Params = ScheduleParams;
        using Reply = NoResult;
    };
    struct ScheduleIdParams {
        QString scheduleId;
        QJsonObject toJson() const;
    };
    struct SchedulesDelete {
        static constexpr const char *name = "schedules.delete";
        using Params = ScheduleIdParams;
        using Reply = NoResult;
    };
    struct SchedulesRunNow {
        static constexpr const char *name = "schedules.run_now";
        using Params = ScheduleIdParams;
        struct Reply {
            // May be absent even after a successful call, so check it before opening a chat from
            // it.
            std::optional<QString> sessionId; // the chat the run went to
            static Reply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        };
    };

    // ---- Server settings, device and daemon --------------------------------------------

    struct EnabledParams {
        // Defaults to off: a record sent without setting this asks for the feature to be disabled.
        bool enabled = false;
        QJsonObject toJson() const;
    };
    struct AISet {
        static constexpr const char *name = "ai.set";
        using Params = EnabledParams;
        struct Reply {
            // The daemon reports the flag back. Show this value and not the one that was sent, as
            // the two need not agree.
            bool enabled = false;
            static Reply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        };
    };
    struct SandboxSet {
        static constexpr const char *name = "sandbox.set";
        using Params = EnabledParams;
        struct Reply {
            bool enabled = false;
            // Comes in addition to `enabled` and may be missing, so the flag has to be usable
            // without it.
            std::optional<DaemonHello::AgentSandbox> status;
            static Reply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        };
    };
    struct SSHSet {
        static constexpr const char *name = "ssh.set";
        struct Params {
            bool hidden = false;
            QJsonObject toJson() const;
        };
        struct Reply {
            bool hidden = false;
            static Reply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        };
    };
    // The registration after the hello.
    struct DevicesRegister {
        static constexpr const char *name = "devices.register";
        struct Params {
            QString deviceId;
            // Inside this record the field hides the entry's constant of the same name.
            // Unqualified `name` in a member such as toJson is therefore the device's name, while
            // the wire name is reached through the enclosing entry.
            QString name;
            QString publicKey;
            std::optional<DevicePush> push;
            QJsonObject toJson() const;
        };
        using Reply = NoResult;
    };
    // Registering again after a device change, never with a push target.
    struct DevicesReregister {
        static constexpr const char *name = "devices.register";
        using Params = DeviceWithoutPush;
        using Reply = NoResult;
    };
    struct UpdateGet {
        static constexpr const char *name = "update.get";
        using Params = EmptyParams;
        using Reply = std::optional<DaemonUpdate>;
    };
    struct UpdateNow {
        static constexpr const char *name = "update.now";
        using Params = EmptyParams;
        using Reply = std::optional<DaemonUpdate>;
    };
    struct UpdateSet {
        static constexpr const char *name = "update.set";
        struct Params {
            // The wire key is a reserved word in C++ and can't be a member name, so the field is
            // called differently from what is sent. Renaming the field must not change the key.
            bool automatic = false; // "auto"
            QJsonObject toJson() const;
        };
        using Reply = std::optional<DaemonUpdate>;
    };
    // Hides the global record of the same name within this scope; the `::` in the reply alias
    // keeps it from referring to this entry.
    struct UsageSummary {
        static constexpr const char *name = "usage.summary";
        struct Params {
            std::optional<QString> from;
            std::optional<QString> to;
            std::optional<QString> sessionId;
            QJsonObject toJson() const;
        };
        using Reply = ::UsageSummary;
    };

    // ---- API keys held by the daemon ----------------------------------------------------

    struct CredentialsList {
        // Listing, setting and deleting all answer with the same list type, so one handler can
        // replace the held list after any of them.
        static constexpr const char *name = "credentials.list";
        using Params = EmptyParams;
        using Reply = CredentialList;
    };
    struct CredentialsSet {
        static constexpr const char *name = "credentials.set";
        struct Params {
            StringMap values;         // key name to key value: never logged
            // Another reserved word on the wire, hence the longer field name.
            bool makeDefault = false; // "default"
            QJsonObject toJson() const;
        };
        using Reply = CredentialList;
    };
    // {fingerprints}, {names?, fingerprints?} or {names, fingerprints}.
    struct CredentialsDelete {
        static constexpr const char *name = "credentials.delete";
        struct Params {
            std::optional<QStringList> names;
            // An empty optional and an empty list are different values: the first is a request
            // that doesn't speak of fingerprints, the second one that names none.
            std::optional<QStringList> fingerprints;
            QJsonObject toJson() const;
        };
        using Reply = CredentialList;
    };

    // ---- Custom model provider ----------------------------------------------------------

    struct ProviderGet {
        static constexpr const char *name = "provider.get";
        using Params = EmptyParams;
        using Reply = ProviderAnswer;
    };
    struct ProviderClear {
        static constexpr const char *name = "provider.clear";
        using Params = EmptyParams;
        using Reply = ProviderAnswer;
    };
    struct ProviderSet {
        static constexpr const char *name = "provider.set";
        struct Params {
            QString baseUrl;
            // Optional while the address and name are not, so those two can be sent without having
            // the key at hand.
            std::optional<QString> key; // never logged
            // Hides the entry's own `name` inside this record, as in DevicesRegister: here it is
            // the provider's name.
            QString name;
            QJsonObject toJson() const;
        };
        using Reply = ProviderAnswer;
    };
    struct ProviderUsage {
        // NoParams, where ProviderGet and ProviderClear use EmptyParams. The parameter type
        // decides the text that is sent, so the two are not to be swapped for the sake of
        // uniformity.
        static constexpr const char *name = "provider.usage";
        using Params = NoParams;
        using Reply = UsageAnswer;
    };

    // ---- Links between chats ------------------------------------------------------------

    struct LinksReply {
        QList<ChatLink> links;
        static LinksReply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
    };
    struct LinksGet {
        static constexpr const char *name = "links.get";
        using Params = SessionParams;
        using Reply = LinksReply;
    };
    struct LinksSet {
        static constexpr const char *name = "links.set";
        struct Params {
            QString sessionId;
            // The record has no mark for adding or removing a single link; the list is all it can
            // express. The reply has the same form as that of LinksGet, so both can go through one
            // handler.
            QList<ChatLink> links;
            QJsonObject toJson() const;
        };
        using Reply = LinksReply;
    };
    // A page of what waits (records without their texts), from `after` on (the last page's
    // `next`); a daemon that doesn't page ignores both and answers every message whole.
    struct LinksPending {
        static constexpr const char *name = "links.pending";
        // Fixed for the entry and not a field of Params, so a caller cannot choose another size
        // for a single request.
        static constexpr qint64 pageSize = 100;
        struct Params {
            bool watch = false;
            // Leave this empty for the first page, then pass the `next` of the page just read.
            // With 250 messages waiting and full pages of 100, that takes three requests, bringing
            // 100, 100 and 50.
            std::optional<qint64> after;
            QJsonObject toJson() const;
        };
        using Reply = LinkPage;
    };
    // One waiting message whole.
    struct LinksMessage {
        // Needed because the paged records come without their texts: take a message's id from the
        // page and ask for its content here.
        static constexpr const char *name = "links.message";
        struct Params {
            QString messageId;
            QJsonObject toJson() const;
        };
        struct Reply {
            LinkMessage message;
            static Reply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        };
    };
    struct LinksFetch {
        static constexpr const char *name = "links.fetch";
        struct Params {
            QString messageId;
            // Selects one attachment of the message. The reply is a single LinkFile, so a message
            // with three attachments takes three requests.
            qint64 attachment = 0;
            QJsonObject toJson() const;
        };
        using Reply = LinkFile;
    };
    struct LinksDeliver {
        static constexpr const char *name = "links.deliver";
        struct Params {
            QString sessionId;
            QString messageId;
            QString linkId;
            QString text;
            // The same type that LinksFetch answers with, so fetched files can be put here without
            // conversion. Their content travels inside this one request, together with the text.
            QList<LinkFile> attachments;
            QJsonObject toJson() const;
        };
        struct Reply {
            // Check this before reporting success: an answered request with `delivered` false did
            // not deliver the message.
            bool delivered = false;
            static Reply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        };
    };
    struct LinksAck {
        static constexpr const char *name = "links.ack";
        struct Params {
            QString messageId;
            // A free string, so the compiler won't catch a misspelt outcome. `reason` is optional
            // and can accompany it.
            QString result;
            std::optional<QString> reason;
            QJsonObject toJson() const;
        };
        struct Reply {
            // Optional, so an acknowledgement may be answered without any status.
            std::optional<QString> status;
            static Reply fromJson(const QJsonValue &value, const DaemonPath &path = DaemonPath());
        };
    };
};

// The params text of a request of `Method` (throws EncodeError before anything is sent).
template <typename Method>
QByteArray encodeParams(const typename Method::Params &params)
{
    // `Method` can't be deduced from a nested type, so it has to be spelled out, as in
    // `encodeParams<DaemonMethods::LinksAck>(params)`. The entry's `name` is not touched here,
    // which is why SchedulesSave, having none, works too. The caller must send the text under the
    // right name itself; SessionUnqueue and SessionSendNow share a parameter type, so mixing them
    // up would compile.
    return daemonJSONEncoder.encode(params);
}

// The reply of a request of `Method` read from the reply text (throws DecodeError).
template <typename Method>
typename Method::Reply decodeReply(const QByteArray &replyText)
{
    // Use the entry the request was encoded with, since the reply text does not say which type it
    // belongs to. For the same text of null, SessionsListArchived gives an empty optional, whereas
    // SessionsList has no such empty state to return. `Reply` is returned by value and must be a
    // complete type at this point.
    return daemonJSONDecoder.decode<typename Method::Reply>(replyText);
}
