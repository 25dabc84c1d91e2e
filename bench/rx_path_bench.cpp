// Receive path throughput: a mixed stream as the unit sends it, through
// PutRxByte and the sentence index, and every sentence through GetRxSentence;
// and the stream as the idle tick takes it: the bytes of one tick into ring 0,
// then a dispatch pass that splits the data sentences into their channels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "link/BufferDispatch.h"
#include "link/BufferHandler.h"
#include "link/SentenceLog.h"
#include "support/Sentences.h"

namespace {

// About 64 KB: per round a status sentence, then for each of four channels
// its indicator and a few data sentences.
std::string MixedStream(void) {
    std::string s;
    for (int round = 0; s.size() < 65536; ++round) {
        s += Framed("PQVRISS,0E10,0000,0012,0345,00,7F,7F,7F,7F,7F,7F");
        for (int ch = 1; ch <= 4; ++ch) {
            s += Framed("PQVRICI," + std::to_string(ch));
            s += Framed("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
            s += Framed("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
            s += Framed("WIMWV,214.8,R,0.1,K,A");
            s += Framed("AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0", '!');
        }
        if (round % 10 == 0) s += Framed("PQVRIES,00,00,00,00");
    }
    return s;
}

const std::string &Stream(void) {
    static const std::string s = MixedStream();
    return s;
}

void BM_RxIndexAndSplit(benchmark::State &state) {
    const std::string &s = Stream();
    SentenceFields fields;
    long sentences = 0, good = 0;
    for (auto _ : state) {
        ResetRxPointers();
        int next = 0;
        for (unsigned char c : s) {
            PutRxByte(c);
            if (c == '\n' || c == '\r') {
                // Split every sentence as soon as its slot exists.
                const SentenceRing *r = GetSentenceRing(0);
                for (; next != r->head; next = (next + 1) % NO_NMEA_POINTERS) {
                    ++sentences;
                    if (GetRxSentence(0, next, &fields) == 0) ++good;
                }
            }
        }
        benchmark::DoNotOptimize(fields);
    }
    if (good != sentences) state.SkipWithError("a sentence of the stream failed its checksum");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
    state.counters["sentences"] = benchmark::Counter(static_cast<double>(sentences), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RxIndexAndSplit);

void BM_RxIndexOnly(benchmark::State &state) {
    const std::string &s = Stream();
    for (auto _ : state) {
        ResetRxPointers();
        for (unsigned char c : s) PutRxByte(c);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_RxIndexOnly);

// As the idle tick does it: up to 251 bytes into ring 0, then one dispatch
// pass. No module has registered a row, so the status sentences go the data
// sentences' way as well; the channel indicators set the channel.
void Dispatch(benchmark::State &state) {
    const std::string &s = Stream();
    const size_t tick = 251;
    for (auto _ : state) {
        InitialiseBuffers();
        for (size_t at = 0; at < s.size(); at += tick) {
            size_t end = at + tick < s.size() ? at + tick : s.size();
            for (size_t i = at; i < end; ++i) PutRxByte(static_cast<unsigned char>(s[i]));
            SeperateNMEAChannels();
        }
        benchmark::ClobberMemory();
    }
    if (GetSentenceRing(1)->head == GetSentenceRing(1)->tail) state.SkipWithError("channel 1 received nothing");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

void BM_RxDispatch(benchmark::State &state) { Dispatch(state); }
BENCHMARK(BM_RxDispatch);

// The same with the sentence monitor's record capturing every sentence, as
// the program runs: what the record adds to the receive path. Its handler
// stays registered, so this one runs last.
void BM_RxDispatchRecorded(benchmark::State &state) {
    static bool registered = false;
    if (!registered) RegisterSentenceLog();
    registered = true;
    Dispatch(state);
    if (SentenceLogNewest() == 0) state.SkipWithError("the record took nothing");
}
BENCHMARK(BM_RxDispatchRecorded);

}  // namespace
