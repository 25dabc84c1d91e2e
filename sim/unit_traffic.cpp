/*
 * Makes the traffic the unit sends unasked and keeps the byte queue for port 0. Ordinary traffic
 * and talkers go through routeMirrored to routeInput, which counts them as input load and applies
 * the inclusion list. What passes raises the fill level of the combined output, whose bytes are
 * not kept, and goes to port 0 through emitOnChannel, where scripted injections enter directly.
 * runStatus closes the window in which these bytes were counted and reports it in PQVRISS
 * sentences. takeOutput drains the queue in chunks that end at rate changes.
 */
#include "sim/unit_traffic.h"

#include <algorithm>

#include "sim/protocol.h"
#include "sim/unit.h"

namespace kmxsim {

namespace {

constexpr double kTrafficLoad = 0.4;  // share of each channel's capacity in use

// Full scale of the input levels in the status sentences: runStatus scales each channel's level to
// this length and caps it there.
int inputBufferLength(int product) {
    if (product == kProductKmxB) return 2880;
    if (isKmxDFamily(product)) return 120;
    return 90;
}

}  // namespace

// ---------------------------------------------------------------- load window

bool LoadWindow::due(uint64_t nowMs, uint32_t intervalMs) const {
    // An interval of 0 turns status off. The difference is unsigned, so the clock must not run
    // backwards: an earlier nowMs would wrap to a huge value and count as due.
    return intervalMs != 0 && nowMs - lastStatusMs >= intervalMs;
}

// Rates are bytes per second over the window's real length, so a late tick does not inflate them:
// 480 bytes in 1200 ms give 400. The minimum of 1 ms avoids a division by zero, and 1000ULL keeps
// the product from overflowing 32 bits.
void LoadWindow::close(uint64_t nowMs) {
    lastStatusMs = nowMs;
    uint64_t window = std::max<uint64_t>(1, nowMs - startMs);
    for (size_t c = 0; c < 5; ++c) inRate[c] = static_cast<uint32_t>(inBytes[c] * 1000ULL / window);
    outRate = static_cast<uint32_t>(outBytes * 1000ULL / window);
    combinedRate = static_cast<uint32_t>(combinedBytes * 1000ULL / window);
    inBytes.fill(0);
    outBytes = combinedBytes = 0;
    startMs = nowMs;
    for (size_t c = 0; c < 5; ++c) history[c][historyPos] = inRate[c];
    historyPos = (historyPos + 1) % 10;
}

// Drops the bytes counted so far without turning them into rates; the last rates and the history
// stay as they were.
void LoadWindow::restart(uint64_t nowMs) {
    lastStatusMs = nowMs;
    startMs = nowMs;
    inBytes.fill(0);
    outBytes = combinedBytes = 0;
}

// ---------------------------------------------------------------- output queue

void Unit::emit(std::string_view bytes) {
    // Output during a silence is lost, not delayed, and stays out of produced_, which must count
    // only bytes that really enter the queue.
    if (silent()) return;
    out_.append(bytes.data(), bytes.size());
    produced_ += bytes.size();
    load_.outBytes += static_cast<uint32_t>(bytes.size());
}

void Unit::emitSentence(const std::string &body, bool logIt) {
    bool corrupt = faultPlan_.takeBadChecksum();
    std::string framed = frameSentence(body, corrupt);
    if (logIt && !silent()) log("-> " + printable(framed));
    emit(framed);
}

// Switches to every rate change whose byte has been handed out.
void Unit::applyDueRateChanges() {
    // atByte is a position in the running count of bytes taken: with taken_ at 120, a change at
    // 120 applies now and one at 121 waits. Input and output switch together.
    for (auto it = rateChanges_.begin(); it != rateChanges_.end();) {
        if (it->atByte <= taken_) {
            outCode_ = inCode_ = it->code;
            it = rateChanges_.erase(it);
        } else {
            ++it;
        }
    }
}

std::string Unit::takeOutput(size_t max) {
    // Never hand out bytes across a rate change, so that the transport can pace
    // each chunk at one rate.
    applyDueRateChanges();
    size_t n = std::min(max, out_.size());
    // The changes due were removed above, so the front one lies ahead of taken_ and the difference
    // cannot wrap. With 50 bytes queued and a change 20 bytes ahead, this call returns 20 and the
    // next one the other 30. The list has to be in order of atByte.
    if (!rateChanges_.empty()) n = std::min<size_t>(n, static_cast<size_t>(rateChanges_.front().atByte - taken_));
    std::string chunk = out_.substr(0, n);
    out_.erase(0, n);
    taken_ += n;
    // From here outputBaudRate speaks of the byte after this chunk, so a caller pacing the chunk
    // needs the rate it read before the call.
    applyDueRateChanges();
    return chunk;
}

int Unit::outputBaudRate() const { return baudRateForCode(outCode_); }
int Unit::inputBaudRate() const { return baudRateForCode(inCode_); }

// ---------------------------------------------------------------- status and traffic

// A number of a status sentence: decimal from a KMX-B, hexadecimal from the
// others.
std::string Unit::fmtValue(uint32_t v) const {
    return options_.identity.product == kProductKmxB ? format("%u", v) : format("%X", v);
}

void Unit::runStatus() {
    if (!load_.due(now_, options_.statusIntervalMs)) return;
    load_.close(now_);

    // Checked only after the window is closed, so rates and history stay current while proprietary
    // output is off.
    if (!pcodeOutput()) return;
    const Identity &id = options_.identity;
    int product = id.product;
    uint32_t total = 0;
    for (uint32_t r : load_.inRate) total += r;
    int bufLen = inputBufferLength(product);
    // A fully loaded channel shows a quarter of the buffer length. Ten bits make a byte on the
    // line, so 4800 bit/s carry 480 bytes a second; at 192 bytes a second and length 120 the level
    // is 192 * 120 / (480 * 4) = 12.
    auto level = [&](size_t c) -> uint32_t {
        int code = options_.config.baudCode[c];
        uint32_t capacity = static_cast<uint32_t>(std::max(1, baudRateForCode(code) / 10));
        return std::min<uint32_t>(static_cast<uint32_t>(bufLen),
                                  load_.inRate[c] * static_cast<uint32_t>(bufLen) / (capacity * 4));
    };
    // One second of port 0 output, at least 512 bytes, the same limit routeInput applies. Replies
    // and status are queued without that limit, hence the cap at 100 percent.
    size_t queueCap = std::max<size_t>(512, static_cast<size_t>(outputBaudRate() / 10));
    uint32_t usedPct = static_cast<uint32_t>(std::min<size_t>(100, out_.size() * 100 / queueCap));
    uint32_t combinedPct =
        static_cast<uint32_t>(std::min(100.0, combinedQueued_ * 100.0 / combinedBufferBytes(options_.config)));
    std::string head = format("PQVRISS,%X,", id.unitId);
    std::string prod = format(",%X", static_cast<unsigned>(product));
    bool logIt = options_.logTraffic;
    if (product == kProductKmxB) {
        std::string t1 = head + "1" + prod, t2 = head + "2" + prod;
        for (size_t i = 0; i < 9; ++i) t1 += "," + fmtValue(i < 5 ? load_.inRate[i] : 0);
        // Output 0 is port 0 (RS-232), output 1 the combined output.
        t1 += "," + fmtValue(load_.outRate) + "," + fmtValue(load_.combinedRate);
        for (size_t i = 0; i < 9; ++i) t2 += "," + fmtValue(i < 5 ? level(i) : 0);
        uint32_t outLevel = static_cast<uint32_t>(std::min<size_t>(2048, out_.size()));
        t2 += "," + fmtValue(outLevel) + "," + fmtValue(combinedPct * 2048 / 100);
        emitSentence(t1, logIt);
        emitSentence(t2, logIt);
    } else if (isKnownProduct(product)) {
        std::string t3 = head + "3" + prod, t4 = head + "4" + prod, t5 = head + "5" + prod;
        // Only channels 0 to 4 are simulated; the next four fields are zero and the tenth is the
        // total.
        for (size_t i = 0; i < 10; ++i) t3 += "," + fmtValue(i < 5 ? load_.inRate[i] : (i == 9 ? total : 0));
        t3 += "," + fmtValue(load_.outRate) + "," + fmtValue(load_.combinedRate) + "," + fmtValue(0);
        uint32_t totalLevel = 0;
        for (size_t i = 0; i < 10; ++i) {
            uint32_t l = i < 5 ? level(i) : 0;
            totalLevel += l;
            t4 += "," + fmtValue(i == 9 ? std::min<uint32_t>(totalLevel, static_cast<uint32_t>(bufLen)) : l);
        }
        t4 += "," + fmtValue(usedPct) + "," + fmtValue(combinedPct) + "," + fmtValue(0);
        if (isKmxDFamily(product)) {
            // The KMX-D reports free output space as a percentage.
            t4 += "," + fmtValue(100 - usedPct) + "," + fmtValue(100 - combinedPct) + "," + fmtValue(100);
        } else {
            // The others report free bytes of their small output buffers.
            uint32_t len0 = 31, len1 = id.firmware < 310 ? 7 : 4;
            // Free space is the length less the used share, rounded down: at 50 percent, 31 - 15 =
            // 16. The third output carries nothing and reports itself empty.
            t4 += "," + fmtValue(len0 - len0 * usedPct / 100) + "," + fmtValue(len1 - len1 * combinedPct / 100) + "," +
                  fmtValue(len1);
        }
        for (size_t i = 0; i < 9; ++i) {
            uint32_t peak = 0, sum = 0;
            if (i < 5)
                for (uint32_t r : load_.history[i]) {
                    peak = std::max(peak, r);
                    sum += r;
                }
            t5 += "," + fmtValue(peak);
            (void)sum;
        }
        for (size_t i = 0; i < 9; ++i) {
            uint32_t sum = 0;
            if (i < 5)
                for (uint32_t r : load_.history[i]) sum += r;
            t5 += "," + fmtValue(sum / 10);
        }
        emitSentence(t3, logIt);
        emitSentence(t4, logIt);
        emitSentence(t5, logIt);
    }
    // Also reached for an unknown product, which gets no PQVRISS sentences.
    sendFaultReport();
}

// A quarter of a second of the combined output, at least one long sentence.
double Unit::combinedBufferBytes(const PortConfig &config) {
    // At 38400 bit/s a quarter second is 960 bytes; at 4800 it is 120, raised to 164.
    return std::max(164.0, std::max(0, baudRateForCode(config.baudCode[1])) / 10.0 * 0.25);
}

// The combined output drains before anything is routed, so sentences of this tick find the room
// that the elapsed time has freed.
void Unit::runTraffic(uint64_t dtMs) {
    double combinedCapacity = std::max(0, baudRateForCode(options_.config.baudCode[1])) / 10.0;
    double drained = std::min(combinedQueued_, static_cast<double>(dtMs) * combinedCapacity / 1000.0);
    combinedQueued_ -= drained;
    combinedCarried_ += drained;
    // Only whole bytes enter the window and the fraction waits: 3 ms at 480 bytes a second drain
    // 1.44 bytes, of which 1 counts now and 0.44 is carried.
    auto carried = static_cast<uint32_t>(combinedCarried_);
    load_.combinedBytes += carried;
    combinedCarried_ -= carried;
    Selection sel;
    // With an unreadable image the selection is null: routeInput still counts the input but passes
    // nothing.
    const Selection *selection = readImage(image_, sel) ? &sel : nullptr;
    runTalkers(dtMs, selection);
    // Talkers have already run, so switching traffic off stops only the ordinary sentences.
    if (!options_.traffic) return;
    for (size_t ch = 1; ch <= 4; ++ch) {
        double capacity = std::max(0, baudRateForCode(options_.config.baudCode[ch])) / 10.0;
        // Credit is in bytes. At 4800 bit/s a 10 ms tick adds 1.92, and the cap of 340 keeps a
        // long pause from releasing a flood.
        credit_[ch] = std::min(credit_[ch] + static_cast<double>(dtMs) * capacity * kTrafficLoad / 1000.0,
                               capacity * 0.5 + 100.0);
    }
    // Each round offers every channel one sentence and starts one channel further on, so that no
    // channel is always first at a nearly full queue. The limit of 200 bounds one tick's work;
    // unspent credit remains.
    for (int round = 0; round < 200; ++round) {
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            int ch = 1 + (trafficTurn_ + i) % 4;
            auto c = static_cast<size_t>(ch);
            if (hasTalkers(ch)) continue;
            // The sentence is made before it can be paid for, because its length is the price, and
            // it waits across ticks until the credit suffices.
            if (nextSentence_[c].empty()) nextSentence_[c] = traffic_.next(ch, now_);
            const std::string &s = nextSentence_[c];
            if (credit_[c] < static_cast<double>(s.size())) continue;
            credit_[c] -= static_cast<double>(s.size());
            any = true;
            routeMirrored(ch, s, selection);
            nextSentence_[c].clear();
        }
        trafficTurn_ = (trafficTurn_ + 1) % 4;
        if (!any) break;
    }
}

void Unit::routeInput(int ch, const std::string &s, const Selection *sel) {
    auto c = static_cast<size_t>(ch);
    load_.inBytes[c] += static_cast<uint32_t>(s.size());
    std::string fmt = Traffic::formatterOf(s);
    // Proprietary sentences need both the list's consent and proprietary output switched on. A
    // formatter without an index is not passed.
    bool pass = sel != nullptr &&
                (fmt == "P" ? (*sel)[c].proprietary && pcodeOutput()
                            : sentenceIndex(fmt) >= 0 && (*sel)[c].sentence[static_cast<size_t>(sentenceIndex(fmt))]);
    if (!pass) return;
    // The combined output keeps a sentence whole or turns it away.
    if (combinedQueued_ + static_cast<double>(s.size()) <= combinedBufferBytes(options_.config))
        combinedQueued_ += static_cast<double>(s.size());
    else
        ++combinedDropped_;
    // Tested before appending, so the queue may overshoot by one sentence and its indicator. The
    // combined output decides separately and may have taken a sentence that is dropped here.
    size_t queueCap = std::max<size_t>(512, static_cast<size_t>(outputBaudRate() / 10));
    if (out_.size() < queueCap) emitOnChannel(ch, s);
}

// Copies go to routeInput, not back here, so mirrors do not chain and two inputs mirroring each
// other cannot loop. If 2 mirrors 1 and 3 mirrors 2, a sentence on 1 appears on 1 and 2 only.
void Unit::routeMirrored(int ch, const std::string &s, const Selection *sel) {
    routeInput(ch, s, sel);
    for (int m = 1; m <= 4; ++m)
        if (mirrorOf_[static_cast<size_t>(m)] == ch) routeInput(m, s, sel);
}

bool Unit::setMirror(int channel, int from) {
    if (channel < 1 || channel > 4 || from < 0 || from > 4 || from == channel) return false;
    mirrorOf_[static_cast<size_t>(channel)] = from;
    return true;
}

bool Unit::hasTalkers(int channel) const {
    for (const Talker &t : talkers_)
        if (t.channel == channel) return true;
    return false;
}

bool Unit::addTalker(int channel, const std::string &tag, double perSecond, uint32_t burstMs) {
    // Written as a negated comparison so that a NaN rate is refused too.
    if (channel < 1 || channel > 4 || tag.size() != 5 || !(perSecond > 0.0) || perSecond > 200.0 ||
        talkers_.size() >= 32)
        return false;
    for (Talker &t : talkers_)
        if (t.channel == channel && t.tag == tag) {
            // A known talker only changes its rate and burst period; its silence, owed sentences
            // and next burst time stay.
            t.perSecond = perSecond;
            t.burstMs = burstMs;
            return true;
        }
    Talker t{channel, tag, perSecond, burstMs};
    t.nextBurstMs = now_ + burstMs;
    talkers_.push_back(t);
    return true;
}

void Unit::clearTalkers(int channel) {
    std::erase_if(talkers_, [channel](const Talker &t) { return channel == 0 || t.channel == channel; });
}

bool Unit::setTalkerSilent(int channel, const std::string &tag, bool silent) {
    bool found = false;
    for (Talker &t : talkers_)
        if (t.channel == channel && t.tag == tag) {
            t.silent = silent;
            // Clearing the debt and restarting the burst period keep a talker from making up its
            // silence when it speaks again.
            t.owed = 0.0;
            t.nextBurstMs = now_ + t.burstMs;
            found = true;
        }
    return found;
}

void Unit::runTalkers(uint64_t dtMs, const Selection *sel) {
    for (Talker &t : talkers_) {
        if (t.silent) continue;
        if (t.burstMs == 0) {
            t.owed += static_cast<double>(dtMs) * t.perSecond / 1000.0;
        } else if (now_ >= t.nextBurstMs) {
            // The fraction left over carries to the next burst: 3.5 a second in bursts of 1000 ms
            // gives 3 and 4 sentences in turn.
            t.owed += t.perSecond * t.burstMs / 1000.0;
            t.nextBurstMs += t.burstMs;
            // Missed bursts are not made up. With a 1000 ms period due at 5000, a tick at 7300
            // sends one burst and sets the next for 8300.
            if (now_ >= t.nextBurstMs) t.nextBurstMs = now_ + t.burstMs;
        }
        for (int n = 0; t.owed >= 1.0 && n < 400; ++n) {
            t.owed -= 1.0;
            routeMirrored(t.channel, traffic_.sentenceFor(t.tag, now_), sel);
        }
    }
}

// A sentence of input channel ch to port 0, after the channel indicator
// when the last one named another channel or is more than a second old.
void Unit::emitOnChannel(int ch, const std::string &framed) {
    // The indicator is framed by emitSentence and may take a spoiled checksum; the data sentence
    // is already framed and keeps its own.
    if (pcodeOutput() && (ch != lastIciChannel_ || now_ - lastIciMs_ > 1000)) {
        emitSentence(format("PQVRICI,%d", ch), options_.logTraffic);
        lastIciChannel_ = ch;
        lastIciMs_ = now_;
    }
    if (options_.logTraffic && !silent()) log("-> " + printable(framed));
    emit(framed);
}

bool Unit::addInjection(int channel, uint32_t periodMs, const std::string &body, Check check) {
    if (channel < 1 || channel > 4 || periodMs == 0 || body.empty() || injections_.size() >= 32) return false;
    // A body that begins with '!' is an encapsulated sentence (AIS): it goes
    // out with '!' as its start character.
    const bool encapsulated = body[0] == '!';
    const std::string text = encapsulated ? body.substr(1) : body;
    if (text.empty()) return false;
    std::string framed;
    if (check == Check::None)
        framed = "$" + text + "\r\n";
    else
        framed = frameSentence(text, check == Check::Bad);
    // The NMEA checksum leaves out the start character, so replacing it after framing does not
    // change whether the checksum is right.
    if (encapsulated) framed[0] = '!';
    injections_.push_back({channel, periodMs, framed, now_ + periodMs});
    return true;
}

// Each scripted sentence at its own period from when it was added; a late
// tick sends the ones due since, so that the rate over a while is exact.
void Unit::runInjections() {
    for (Injection &j : injections_) {
        for (int n = 0; now_ >= j.nextMs && n < 100; ++n) {
            if (!silent()) ++injectedSent_;
            // Goes straight to port 0, past the inclusion list, mirrors, input counts, combined
            // output and queue limit.
            emitOnChannel(j.channel, j.framed);
            j.nextMs += j.periodMs;
        }
        // Still due after 100 sentences means the rest is given up and the period restarts: at 10
        // ms, a tick 5 s late sends 100 of some 500.
        if (now_ >= j.nextMs) j.nextMs = now_ + j.periodMs;
    }
}

}  // namespace kmxsim
