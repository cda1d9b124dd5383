// The WS-Management provider over a fake channel: round trips, the Pull loop, the time bound,
// Release, and failures in the user's words.
#include <gtest/gtest.h>

#include "WsmanFakeChannel.h"
#include "datasources/wmi/provider/wsman/WsmanProvider.h"

using namespace zt;
using namespace zt::test;

namespace {

using TActions = std::vector<std::string>;

} // namespace

class WsmanProviderTest : public ::testing::Test {
protected:
    std::vector<TWmiObject> Query(const char* wql) { return ExecWql(provider, wql); }

    TActions Actions() const {
        TActions actions;
        for (const TSentRequest& request : wire->Sent)
            actions.push_back(request.Action + (request.Context.empty() ? "" : " " + request.Context));
        return actions;
    }

    // The text and kind of the failure of a query.
    std::string FailureOf(const char* wql, bool& lost) {
        lost = false;
        try {
            Query(wql);
        } catch (const TWmiConnectionLost& e) {
            lost = true;
            return e.what();
        } catch (const TWmiError& e) {
            return e.what();
        }
        return "(answered)";
    }

    std::shared_ptr<TWire> wire = std::make_shared<TWire>();
    TWsmanProvider provider{TWsmanEndpoint{false, "win-srv01", 5985, false},
                            TWmiLogin{"win-srv01", "CORP\\monitor", "pw"}, FakeChannelFactory(wire),
                            FakeClock(wire)};
};

const char* const kProcesses = "SELECT Name, ThreadCount FROM Win32_PerfRawData_PerfProc_Process";


TEST_F(WsmanProviderTest, AQueryThatFitsOneEnvelopeIsOneRoundTripOnOneSession) {
    wire->Answer(EnumerationResponse(
        "EnumerateResponse",
        {"<Name>svchost</Name><ThreadCount>17</ThreadCount><Caption>unasked</Caption>",
         "<Name>Idle</Name>"},
        ""));
    wire->Answer(EnumerationResponse("EnumerateResponse", {"<Name>x</Name><ThreadCount>1</ThreadCount>"}, ""));

    std::vector<TWmiObject> objects = Query(kProcesses);
    ASSERT_EQ(objects.size(), 2u);
    // Exactly the query's properties, in its order; one the answer lacks is Null.
    ASSERT_EQ(objects[0].Properties.size(), 2u);
    EXPECT_EQ(objects[0].Properties[0].Name, "Name");
    EXPECT_EQ(objects[0].Properties[1].Value, TWmiValue::UInt(17));
    EXPECT_EQ(objects[1].Properties[1].Value, TWmiValue::Null());
    EXPECT_EQ(wire->Sent[0].Filter, kProcesses);
    EXPECT_EQ(wire->Sent[0].OperationTimeout, "PT15.000S");

    Query(kProcesses);
    EXPECT_EQ(Actions(), (TActions{"Enumerate", "Enumerate"}));
    EXPECT_EQ(wire->ChannelsMade, 1);
    EXPECT_EQ(wire->LastLogin.User, "CORP\\monitor");
    EXPECT_EQ(wire->Resets, 0);
}

TEST_F(WsmanProviderTest, ItPullsUntilTheEndAndPullsAgainWhenThePullTimedOut) {
    wire->Answer(EnumerationResponse("EnumerateResponse", {"<Name>a</Name>"}, "uuid:c1"));
    wire->Answer(Fault("TimedOut", "The WS-Management service cannot complete the operation "
                                   "within the time specified in OperationTimeout."));
    wire->Answer(EnumerationResponse("PullResponse", {"<Name>b</Name>"}, "uuid:c2"));
    wire->Answer(EnumerationResponse("PullResponse", {"<Name>c</Name>"}, ""));

    std::vector<TWmiObject> objects = Query(kProcesses);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[2].Properties[0].Value, TWmiValue::Text("c"));
    EXPECT_EQ(Actions(), (TActions{"Enumerate", "Pull uuid:c1", "Pull uuid:c1", "Pull uuid:c2"}));
}

TEST_F(WsmanProviderTest, AnEnumerationThatOutlastsTheBoundTimesOutAndIsReleased) {
    // Every exchange takes 3 s and every Pull finds no items yet.
    wire->StepPerExchange = std::chrono::seconds(3);
    wire->Answer(EnumerationResponse("EnumerateResponse", {}, "uuid:slow"));
    for (int i = 0; i < 10; ++i)
        wire->Answer(Fault("TimedOut", "No items yet."));
    bool lost = false;
    EXPECT_EQ(FailureOf(kProcesses, lost), "Connection timed out.");
    EXPECT_TRUE(lost);
    // Of the 20 s, 18 go to the enumeration: the Enumerate and five Pulls; the Release goes in
    // the last two seconds (and comes back too late, which ends nothing more).
    EXPECT_EQ(Actions(), (TActions{"Enumerate", "Pull uuid:slow", "Pull uuid:slow", "Pull uuid:slow",
                                   "Pull uuid:slow", "Pull uuid:slow", "Release uuid:slow"}));
    // Each request asks the service for no more time than is left before the bound.
    const char* const timeouts[] = {"PT15.000S", "PT14.000S", "PT11.000S", "PT8.000S",
                                    "PT5.000S",  "PT2.000S",  "PT1.000S"};
    for (size_t i = 0; i < wire->Sent.size(); ++i)
        EXPECT_EQ(wire->Sent[i].OperationTimeout, timeouts[i]) << i;
}

TEST_F(WsmanProviderTest, ABadAnswerNamesTheMachineIsReleasedAndSparesTheNextQuery) {
    wire->Answer(EnumerationResponse("EnumerateResponse", {"<Name>a</Name>"}, "uuid:c1"));
    wire->Answer("<html><body>Bad gateway");
    wire->Answer(kReleaseResponse);
    bool lost = true;
    EXPECT_EQ(FailureOf(kProcesses, lost),
              "The answer of win-srv01:5985 is not well-formed XML (Start-end tags mismatch at byte 22).");
    EXPECT_FALSE(lost);
    EXPECT_EQ(Actions(), (TActions{"Enumerate", "Pull uuid:c1", "Release uuid:c1"}));

    wire->Answer(EnumerationResponse("EnumerateResponse", {"<Name>a</Name><ThreadCount>3</ThreadCount>"}, ""));
    EXPECT_EQ(Query(kProcesses).size(), 1u);
    EXPECT_EQ(wire->Resets, 0);
}

TEST_F(WsmanProviderTest, FaultsNameTheServiceAndSayWhatToDo) {
    struct Case {
        const char* subcode;
        const char* reason;
        std::string text;
    };
    const Case cases[] = {
        {"AccessDenied", "Access is denied.",
         "The WS-Management service at win-srv01:5985 answered with a fault: Access is denied. The "
         "user must be an administrator of the machine or a member of its Remote Management Users "
         "group."},
        {"CannotProcessFilter", "The specified class does not exist in the given namespace",
         "The WS-Management service at win-srv01:5985 answered with a fault: The specified class "
         "does not exist in the given namespace."},
        {"TimedOut", "The operation timed out.",
         "The WS-Management service at win-srv01:5985 answered with a fault: The operation timed out."},
    };
    for (const Case& c : cases) {
        wire->Answer(Fault(c.subcode, c.reason));
        bool lost = true;
        EXPECT_EQ(FailureOf(kProcesses, lost), c.text) << c.subcode;
        EXPECT_FALSE(lost) << c.subcode;
    }
    EXPECT_EQ(Actions(), (TActions{"Enumerate", "Enumerate", "Enumerate"}));
}

// Mid-enumeration, whatever failed: the session goes (no Release after it) and the next query
// starts a new one on the same channel. Only a machine not reached or not kept loses the
// connection; an answer that came but cannot be used (over the size bound, not SOAP, a broken
// encryption envelope) fails its query only, as the machine still answers the other classes.
TEST_F(WsmanProviderTest, AFailedExchangeEndsItsSessionAndLosesTheConnectionOnlyWhenTheMachineIsGone) {
    const struct {
        const char* Name;
        bool Unusable;
        const char* Text;
        bool Lost;
    } cases[] = {
        {"the machine gone", false, "win-srv01:5985 closed the connection before it answered.", true},
        {"an unusable answer", true,
         "The encrypted answer of win-srv01:5985 is broken: the encrypted answer does not unseal.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        wire->Sent.clear();
        const int resets = wire->Resets;
        wire->Answer(EnumerationResponse("EnumerateResponse", {"<Name>a</Name>"}, "uuid:c1"));
        if (c.Unusable)
            wire->AnswerUnusably(c.Text);
        else
            wire->FailWith(c.Text);
        bool lost = !c.Lost;
        EXPECT_EQ(FailureOf(kProcesses, lost), c.Text);
        EXPECT_EQ(lost, c.Lost);
        EXPECT_EQ(Actions(), (TActions{"Enumerate", "Pull uuid:c1"}));
        EXPECT_EQ(wire->Resets, resets + 1);

        wire->Answer(EnumerationResponse("EnumerateResponse", {"<Name>a</Name>"}, ""));
        EXPECT_EQ(Query(kProcesses).size(), 1u);
        EXPECT_EQ(wire->ChannelsMade, 1);
    }
}

TEST_F(WsmanProviderTest, ConnectStartsANewSessionAndProvesTheLoginWithOneSmallQuery) {
    wire->Answer(EnumerationResponse("EnumerateResponse", {"<Name>Windows</Name>"}, ""));
    provider.Connect();
    EXPECT_EQ(wire->Sent.size(), 1u);
    EXPECT_EQ(wire->Sent[0].Filter, "SELECT Name FROM Win32_OperatingSystem");
    EXPECT_EQ(wire->Resets, 0); // nothing to reset before the first session

    wire->FailWith("win-srv01:5985: the user name or password is wrong.");
    EXPECT_THROW(provider.Connect(), TWmiError);
    EXPECT_EQ(wire->Resets, 2); // the reconnect's, and the failure's

    // Windows' clock step, in which its processor and process times move.
    EXPECT_EQ(provider.TimerResolution100ns(), 156250);
}
