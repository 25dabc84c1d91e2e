// The Windows serial backend through the serial layer, against a model of a
// COM port's system calls: what Wine cannot show (framing, parity and break
// reports, a pulled adapter, a driver that refuses or bends a rate) and the
// rest of its behaviour, on every platform.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "link/RS232.h"
#include "link/Win32Serial.h"

namespace {

// Unescaped this is \\.\COM5, the Win32 device form of the name; the error messages checked below
// quote it in full.
const char *const kPath = "\\\\.\\COM5";

// One COM port as the driver sees it.
struct ModelPort {
    uint32_t openError = 0;       // what CreateFile fails with, 0: opens
    uint32_t configureError = 0;  // what SetCommState fails with
    long maxRate = 921600;        // the driver refuses more
    long rateStep = 0;            // the driver runs at multiples of this (0: any rate)
    uint32_t failWith = 0;        // reads, writes and status fail from now on
    uint32_t statusError = 0;     // the status call fails with this instead
    bool open = false;
    int closes = 0;
    long rate = 0;
    int writeTimeoutMs = -1;
    std::string input;
    uint32_t errors = 0;      // ClearCommError's bits not yet taken
    int writeRoom = 1 << 20;  // bytes the driver takes per write
    std::string written;
    int outQueue = 0;
    int purges = 0;
    uint64_t now = 1000;
    int sleeps = 0;
};
// The model functions ignore their handle argument and work on this one object, so one port at a
// time can be modelled. Tests set its fields to script the driver and read them back afterwards. A
// loop that needs fresh counters or faults assigns a new ModelPort for each case.
ModelPort model;

// Returns 0 or a system error code, as the configure, read, write and status functions do too. On
// failure the handle is left unset and open stays false, so a close counted later belongs to an
// open that worked.
uint32_t ModelOpen(const char *, void **handle) {
    if (model.openError) return model.openError;
    model.open = true;
    *handle = &model;
    return 0;
}
void ModelClose(void *) {
    model.open = false;
    ++model.closes;
}
uint32_t ModelConfigure(void *, long rate, int writeTimeoutMs, long *actual) {
    if (model.configureError) return model.configureError;
    if (rate > model.maxRate) return COMM_ERROR_INVALID_PARAMETER;
    // Integer division rounds down to a multiple of the step: 38450 with step 100 runs at 38400,
    // while 4800 with step 10000 becomes 0. The bent rate is still reported as success, so the
    // caller has to compare *actual with what it asked for.
    model.rate = model.rateStep ? rate / model.rateStep * model.rateStep : rate;
    model.writeTimeoutMs = writeTimeoutMs;
    *actual = model.rate;
    return 0;
}
// Never blocks: an empty input gives success with a count of 0, and a longer one leaves its
// remainder queued for the next read.
uint32_t ModelRead(void *, uint8_t *buffer, int size, int *count) {
    if (model.failWith) return model.failWith;
    int n = static_cast<int>(model.input.size()) < size ? static_cast<int>(model.input.size()) : size;
    std::memcpy(buffer, model.input.data(), static_cast<size_t>(n));
    model.input.erase(0, static_cast<size_t>(n));
    *count = n;
    return 0;
}
uint32_t ModelWrite(void *, const uint8_t *buffer, int size, int *count) {
    if (model.failWith) return model.failWith;
    // Taking fewer bytes than offered still counts as success; the caller learns of it from *count
    // alone.
    int n = size < model.writeRoom ? size : model.writeRoom;
    model.written.append(reinterpret_cast<const char *>(buffer), static_cast<size_t>(n));
    *count = n;
    return 0;
}
uint32_t ModelStatus(void *, uint32_t *errors, int *in, int *out) {
    // Checked ahead of failWith, so a test can make reads fail with one error and the status call
    // with another.
    if (model.statusError) return model.statusError;
    if (model.failWith) return model.failWith;
    *errors = model.errors;
    // Handing the bits over clears them, as ClearCommError does. Whoever asks first must keep
    // them, or they are gone.
    model.errors = 0;
    *in = static_cast<int>(model.input.size());
    *out = model.outQueue;
    return 0;
}
void ModelPurge(void *) {
    model.input.clear();
    ++model.purges;
}
// Model time moves here or when a test adds to now, so waits take no real time and their length
// can be checked exactly.
void ModelSleep(int ms) {
    model.now += static_cast<uint64_t>(ms);
    ++model.sleeps;
}
uint64_t ModelNow(void) { return model.now; }
void ModelErrorText(uint32_t error, char *text, int size) {
    std::snprintf(text, static_cast<size_t>(size), "system error %u", static_cast<unsigned>(error));
}

// Filled by position: the order must match the members of CommPortApi.
const CommPortApi kModelApi = {ModelOpen,   ModelClose, ModelConfigure, ModelRead, ModelWrite,
                               ModelStatus, ModelPurge, ModelSleep,     ModelNow,  ModelErrorText};

class Win32SerialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        model = ModelPort{};
        SetSerialBackend(Win32SerialBackend(&kModelApi));
    }
    // The backend is set outside the fixture and would otherwise outlast the test that chose it.
    void TearDown() override { SetSerialBackend(nullptr); }
    // Opens port 5 with no parity, 8 data bits, 1 stop bit and queues of 512 bytes; 0 means
    // success. The other calls in these tests name the same port number.
    static int OpenAt(long rate, const char *path = kPath) { return OpenComConfig(5, path, rate, 0, 8, 1, 512, 512); }
    // The status after the poll interval has passed.
    static int StatusLater(void) {
        model.now += 20;
        return GetComStat(5);
    }
};

TEST_F(Win32SerialTest, RatesTheDriverTakesOpenAtThatRateWithTheWriteTimeout) {
    for (long rate : {4800L, 9600L, 38400L, 57600L, 115200L, 230400L, 250000L, 460800L}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(OpenAt(rate), 0) << GetRS232ErrorString(ReturnRS232Err());
        EXPECT_EQ(model.rate, rate);
        // The field starts at -1, so a positive value must have come from the backend.
        EXPECT_GT(model.writeTimeoutMs, 0);
        EXPECT_GE(model.purges, 1);  // what came before the port was ours is dropped
        ASSERT_EQ(CloseCom(5), 0);
        EXPECT_FALSE(model.open);
    }
}

TEST_F(Win32SerialTest, ARateTheDriverRefusesOrBendsIsRefusedAndTheHandleClosed) {
    // The first case is refused by the model itself, 230400 being above 115200. In the other two
    // the model accepts and bends: 4800 becomes 0 and is refused, 38450 becomes 38400, about 0.13
    // % off, and is let through.
    struct Case {
        const char *name;
        long maxRate, rateStep, rate;
        int code;
        const char *text;
    } cases[] = {
        {"above the driver's top rate", 115200, 0, 230400, RS232_BAD_SETTING, "cannot run at 230400 bit/s"},
        {"bent more than 3 %", 921600, 10000, 4800, RS232_BAD_SETTING, "cannot run at 4800 bit/s"},
        {"bent less than 3 %", 921600, 100, 38450, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model = ModelPort{};
        model.maxRate = c.maxRate;
        model.rateStep = c.rateStep;
        int r = OpenAt(c.rate);
        EXPECT_EQ(r, c.code);
        if (c.code != 0) {
            EXPECT_NE(std::strstr(GetRS232ErrorString(r), c.text), nullptr) << GetRS232ErrorString(r);
            EXPECT_FALSE(model.open);
            // The handle was opened before the rate was tried, so a refusal must close it, and
            // exactly once.
            EXPECT_EQ(model.closes, 1);
        }
        CloseCom(5);
    }
}

TEST_F(Win32SerialTest, AFailedOpenSaysWhyAndWhatToDo) {
    struct Case {
        const char *path;
        uint32_t openError, configureError;
        int code;
        const char *text;
    } cases[] = {
        {"", 0, 0, RS232_NO_DEVICE, "Serial port 5 has no device (COM5 is not present)"},
        {kPath, COMM_ERROR_FILE_NOT_FOUND, 0, RS232_SYSTEM_ERROR, "(is the adapter plugged in?)"},
        {kPath, COMM_ERROR_ACCESS_DENIED, 0, RS232_SYSTEM_ERROR, "(is another program using it?)"},
        {kPath, 0, COMM_ERROR_GEN_FAILURE, RS232_SYSTEM_ERROR, "Cannot set up \\\\.\\COM5: system error 31"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        model = ModelPort{};
        model.openError = c.openError;
        model.configureError = c.configureError;
        // The backend itself: through the serial layer an empty path is the
        // port map's device for the number, which is the system's.
        SerialDevice *device = Win32SerialBackend(&kModelApi)->Open(5, c.path, 4800);
        EXPECT_EQ(device, nullptr);
        // Normally null, where delete does nothing; EXPECT_EQ does not stop the test, so a device
        // returned against expectation is freed here.
        delete device;
        // Open returns just a pointer, so the reason for a failure has to be fetched separately.
        int r = ReturnRS232Err();
        EXPECT_EQ(r, c.code);
        EXPECT_NE(std::strstr(GetRS232ErrorString(r), c.text), nullptr) << GetRS232ErrorString(r);
        EXPECT_FALSE(model.open);
    }
}

TEST_F(Win32SerialTest, LineErrorsAreReportedOnceEach) {
    ASSERT_EQ(OpenAt(4800), 0);
    // Uses up any status left from the open, so that the first case starts from a clear state.
    StatusLater();
    struct Case {
        uint32_t errors;
        int bits;
    } cases[] = {
        {COMM_CE_FRAME, COMSTAT_FRAMING},
        {COMM_CE_RXPARITY, COMSTAT_PARITY},
        {COMM_CE_OVERRUN, COMSTAT_OVERRUN},
        {COMM_CE_RXOVER, COMSTAT_INPUT_LOST},
        {COMM_CE_BREAK, COMSTAT_BREAK},
        {COMM_CE_FRAME | COMM_CE_BREAK, COMSTAT_FRAMING | COMSTAT_BREAK},
        {0x0100 /* CE_TXFULL: no line error */, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.errors);
        model.errors = c.errors;
        EXPECT_EQ(StatusLater(), c.bits);
        // The model gave its bits away in the call before; a bit seen again would be one the layer
        // had failed to drop.
        EXPECT_EQ(StatusLater(), 0);
    }
}

TEST_F(Win32SerialTest, ErrorsSeenWhileWaitingForInputAreNotLost) {
    ASSERT_EQ(OpenAt(4800), 0);
    StatusLater();
    // The wait asks the driver's queue, which clears its error bits.
    model.errors = COMM_CE_FRAME;
    EXPECT_EQ(WaitComInput(5, 30), 0);
    // The wait has already emptied model.errors, so the framing bit can come only from what was
    // kept during the wait.
    EXPECT_EQ(GetComStat(5), COMSTAT_FRAMING);
}

TEST_F(Win32SerialTest, AWaitReturnsWhenABytesComesOrTheTimeIsUp) {
    ASSERT_EQ(OpenAt(4800), 0);
    uint64_t start = model.now;
    EXPECT_EQ(WaitComInput(5, 40), 0);
    EXPECT_GE(model.now - start, 40u);
    // The wait may sleep in steps and overrun the 40 ms a little, but by less than 5 ms.
    EXPECT_LT(model.now - start, 45u);
    model.input = "$";
    start = model.now;
    // The result is 0 here as it was on time-out, so the unmoved clock is what shows that the
    // waiting byte ended the wait at once.
    EXPECT_EQ(WaitComInput(5, 40), 0);
    EXPECT_EQ(model.now, start);
    EXPECT_EQ(ComRdByte(5), '$');
}

TEST_F(Win32SerialTest, BytesGoBothWaysAndAShortWriteIsFinished) {
    ASSERT_EQ(OpenAt(38400), 0);
    model.input = "$PQVR,1*00\r\n";
    std::string got;
    while (GetInQLen(5) > 0) got += static_cast<char>(ComRdByte(5));
    EXPECT_EQ(got, "$PQVR,1*00\r\n");
    model.writeRoom = 3;  // the write timed out with part of it taken
    const uint8_t text[] = "$PQVR,2\r\n";
    // Nine bytes at three per write need three writes. The 9 leaves out the string's terminating
    // null.
    EXPECT_EQ(ComWrt(5, text, 9), 9);
    EXPECT_EQ(model.written, "$PQVR,2\r\n");
    model.outQueue = 7;
    EXPECT_EQ(GetOutQLen(5), 7);
    model.input = "junk";
    EXPECT_EQ(FlushInQ(5), 0);
    EXPECT_EQ(GetInQLen(5), 0);
}

TEST_F(Win32SerialTest, APulledAdapterIsALostPortAndStaysOne) {
    for (uint32_t error :
         {COMM_ERROR_DEVICE_REMOVED, COMM_ERROR_GEN_FAILURE, COMM_ERROR_BAD_COMMAND, COMM_ERROR_ACCESS_DENIED}) {
        SCOPED_TRACE(error);
        model = ModelPort{};
        ASSERT_EQ(OpenAt(4800), 0);
        // Set after the open, because the model's open and configure steps do not look at
        // failWith.
        model.failWith = error;
        EXPECT_EQ(GetInQLen(5), RS232_PORT_LOST);
        EXPECT_EQ(ComRdByte(5), RS232_PORT_LOST);
        EXPECT_NE(std::strstr(GetRS232ErrorString(RS232_PORT_LOST), "Serial device \\\\.\\COM5 has gone"), nullptr)
            << GetRS232ErrorString(RS232_PORT_LOST);
        // The adapter back at the same name does not revive the old handle.
        model.failWith = 0;
        const uint8_t b = 'x';
        EXPECT_EQ(ComWrt(5, &b, 1), RS232_PORT_LOST);
        // The model would accept the byte again by now, so an empty record shows that the write
        // never reached the driver.
        EXPECT_EQ(model.written, "");
        // A lost port still has to be closed, which releases the handle and lets the next pass
        // open port 5 again.
        EXPECT_EQ(CloseCom(5), 0);
        EXPECT_FALSE(model.open);
    }
}

TEST_F(Win32SerialTest, AReadAbortedByALineErrorIsNoLoss) {
    ASSERT_EQ(OpenAt(4800), 0);
    StatusLater();
    // With statusError at 0 the status call fails with this same code, and even then the port must
    // count as empty, not lost.
    model.failWith = COMM_ERROR_OPERATION_ABORTED;
    EXPECT_EQ(GetInQLen(5), 0);
    model.failWith = 0;
    model.errors = COMM_CE_OVERRUN;
    model.input = "A";
    EXPECT_EQ(ComRdByte(5), 'A');
    EXPECT_EQ(StatusLater() & COMSTAT_OVERRUN, COMSTAT_OVERRUN);
}

TEST_F(Win32SerialTest, AnAbortedReadOfAPulledAdapterIsALostPort) {
    ASSERT_EQ(OpenAt(4800), 0);
    model.failWith = COMM_ERROR_OPERATION_ABORTED;
    // The read reports the same abort as in the test before; the status call's different error is
    // what marks the port as lost.
    model.statusError = COMM_ERROR_DEVICE_REMOVED;
    EXPECT_EQ(GetInQLen(5), RS232_PORT_LOST);
    EXPECT_EQ(ComRdByte(5), RS232_PORT_LOST);
}

}  // namespace
