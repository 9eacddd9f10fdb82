#pragma once

// A filter between a program's output and libvterm: it reads control sequences the way the engine
// reads them and rewrites the ones the engine would mishandle (more parameters than it has room
// for, numbers past what it holds), keeping their meaning where it can, and holds back the few its
// owner carries out in the engine's place. Streaming: a sequence split across feeds is held until
// it ends.

#include <QByteArray>

#include <vector>

class VtermInputGuard {
public:
    // The parameters one sequence may carry into the engine: it keeps 16 and writes past its
    // array on the 17th.
    static constexpr int maxParams = 16;
    // The largest parameter value passed on; larger ones would overflow the engine's arithmetic.
    // No sequence means anything with more (colours stop at 255, modes at a few thousand).
    static constexpr int maxValue = 65535;
    // Parameters held of one sequence while it is read; any past these are dropped.
    static constexpr int maxHeld = 256;
    // The engine keeps 15 leader and 15 intermediate bytes of a sequence; more change nothing.
    static constexpr int maxMarks = 15;
    // The most of a device control string held back: every status request the engine knows is shorter.
    static constexpr int maxHeldString = 8;

    // The engine's reply to a status request it does not know, which it would format from the
    // wrong arguments (reading memory it should not): the guard keeps such requests from it and
    // the reply is sent in its place.
    static constexpr char unknownStatusReply[] = "\x1bP0$r\x1b\\";

    // A sequence the guard keeps from the engine for its owner to carry out, at a place in the
    // bytes passed on: a status request the engine does not know (answered with
    // unknownStatusReply), or a repeat of the last character (which the engine never ends when
    // nothing was written before it).
    struct Held {
        enum Kind { unknownStatusRequest, repeat };
        qsizetype at = 0;
        Kind kind = unknownStatusRequest;
        int count = 0;
        bool operator==(const Held &) const = default;
    };

    // Appends the bytes to `out`, in order, with control sequences made safe for the engine, and
    // the sequences kept from it to `held`.
    void feed(const char *bytes, qsizetype size, QByteArray &out, std::vector<Held> &held);
    // Forgets a sequence it was reading, as the engine does after a reset or once something
    // injected between the program's bytes (a cancel) has ended it.
    void reset();

private:
    enum class State {
        ground,
        escape,
        escapeIntermediate,
        csiLeader,
        csiParams,
        csiIntermediate,
        // Text whose last byte was 0xC2, which may begin a C1 control.
        textC1Lead,
        // A device control string: held while it may be a status request the engine knows,
        // dropped (its first bytes kept) once it cannot be.
        dcsHeld,
        dcsHeldEscape,
        dcsDropped,
        dcsDroppedEscape
    };
    struct Param {
        int value = -1;         // -1: left out
        bool subParams = false; // followed by ':' (its sub-parameters come next)
    };

    void startCsi();
    // After an escape: starts what "[" and "P" begin (a control sequence, a device control
    // string); false for any other byte.
    bool opens(unsigned char c, QByteArray &out);
    bool knownStatusRequest() const;
    // Text after a 0xC2 at `next` (NUL and DEL passed over): what goes to the engine; returns
    // where the text goes on.
    const char *afterC1Lead(const char *next, QByteArray &out);
    // A byte of a device control string; false when it is not the string's (it ended it) and is
    // read again in the state it left.
    bool dcsByte(unsigned char c, QByteArray &out, std::vector<Held> &held);
    void endCsi(char final, QByteArray &out, std::vector<Held> &held);
    void writeCsi(const Param *params, size_t count, char final, QByteArray &out) const;
    // Splits a sequence whose parameters each stand alone (attributes, modes) into several.
    void writeSplit(char final, bool colours, QByteArray &out) const;

    State m_state = State::ground;
    QByteArray m_leader;
    QByteArray m_intermediates;
    std::vector<Param> m_params;
    QByteArray m_string;
    // The escape being read already went to the engine (it ended a control string).
    bool m_escapeSent = false;
};
