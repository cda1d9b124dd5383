#pragma once
// A WS-Management channel for tests: answers come from a script the test writes (or from a
// table of classes, as a Windows machine answers WQL), every envelope sent is kept, and a clock
// the test owns moves on by a set step at every exchange.
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "datasources/wmi/provider/wsman/WsmanProvider.h"

namespace zt::test {

inline const char* const kResponseStart =
    "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope' "
    "xmlns:n='http://schemas.xmlsoap.org/ws/2004/09/enumeration' "
    "xmlns:w='http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd' "
    "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'><s:Header/><s:Body>";
inline const char* const kResponseEnd = "</s:Body></s:Envelope>";

// An Enumerate or Pull response: fragments of property elements, a context (none: the end).
inline std::string EnumerationResponse(const char* element, const std::vector<std::string>& items,
                                       const std::string& context) {
    std::string body = std::string("<n:") + element + ">";
    if (!context.empty())
        body += "<n:EnumerationContext>" + context + "</n:EnumerationContext>";
    body += "<w:Items>";
    for (const std::string& item : items)
        body += "<w:XmlFragment>" + item + "</w:XmlFragment>";
    body += "</w:Items>";
    if (context.empty())
        body += "<w:EndOfSequence/>";
    return kResponseStart + body + "</n:" + element + ">" + kResponseEnd;
}

inline std::string Fault(const std::string& subcode, const std::string& reason) {
    return kResponseStart +
           ("<s:Fault><s:Code><s:Value>s:Receiver</s:Value><s:Subcode><s:Value>w:" + subcode +
            "</s:Value></s:Subcode></s:Code><s:Reason><s:Text xml:lang='en-US'>" + reason +
            "</s:Text></s:Reason></s:Fault>") +
           kResponseEnd;
}

inline const std::string kReleaseResponse = std::string(kResponseStart) + kResponseEnd;

// One request as the service saw it.
struct TSentRequest {
    std::string Action; // the last segment: "Enumerate", "Pull", "Release"
    std::string Context;
    std::string Filter;
    std::string OperationTimeout;
};

inline TSentRequest ReadRequest(const std::string& envelope) {
    pugi::xml_document doc;
    doc.load_string(envelope.c_str());
    TSentRequest request;
    std::string action = doc.select_node("//a:Action").node().text().get();
    request.Action = action.substr(action.rfind('/') + 1);
    request.Context = doc.select_node("//n:EnumerationContext").node().text().get();
    request.Filter = doc.select_node("//w:Filter").node().text().get();
    request.OperationTimeout = doc.select_node("//w:OperationTimeout").node().text().get();
    return request;
}

struct TWire {
    // The next answers, in order: a response, or a failure of the channel (Failure not empty):
    // the machine not reached, or (Unusable) an answer that came but cannot be used.
    struct TAnswer {
        std::string Response;
        std::string Failure;
        bool Unusable = false;
    };
    std::deque<TAnswer> Script;
    // Without a script: what a Windows machine holds, class name to its items' fragments.
    std::map<std::string, std::vector<std::string>> Classes;
    std::vector<TSentRequest> Sent;
    int ChannelsMade = 0;
    int Resets = 0;
    TWsmanDeadline Now{};
    std::chrono::milliseconds StepPerExchange{0};
    TWmiLogin LastLogin;
    TWsmanEndpoint LastEndpoint;

    void Answer(std::string response) { Script.push_back({std::move(response), ""}); }
    void FailWith(std::string text) { Script.push_back({"", std::move(text)}); }
    void AnswerUnusably(std::string text) { Script.push_back({"", std::move(text), true}); }

    std::string FromClasses(const TSentRequest& request) const {
        if (request.Action == "Release")
            return kReleaseResponse;
        const std::string className = ParseWql(request.Filter).ClassName;
        for (const auto& [name, items] : Classes)
            if (SameWmiName(name, className))
                return EnumerationResponse("EnumerateResponse", items, "");
        return EnumerationResponse("EnumerateResponse", {}, "");
    }
};

class TFakeChannel : public IWsmanChannel {
public:
    explicit TFakeChannel(std::shared_ptr<TWire> wire) : wire_(std::move(wire)) {}

    std::string Exchange(const std::string& envelope, TWsmanDeadline deadline) override {
        TWire& wire = *wire_;
        wire.Sent.push_back(ReadRequest(envelope));
        wire.Now += wire.StepPerExchange;
        if (wire.Script.empty())
            return wire.FromClasses(wire.Sent.back());
        TWire::TAnswer answer = wire.Script.front();
        wire.Script.pop_front();
        if (answer.Unusable)
            throw EWsmanUnusableAnswer(answer.Failure);
        if (!answer.Failure.empty())
            throw TWmiError(answer.Failure);
        if (wire.Now > deadline)
            throw TWmiError("no answer before the deadline.");
        return answer.Response;
    }
    void Reset() override { ++wire_->Resets; }

private:
    std::shared_ptr<TWire> wire_;
};

inline TWsmanChannelFactory FakeChannelFactory(std::shared_ptr<TWire> wire) {
    return [wire](const TWsmanEndpoint& endpoint, const TWmiLogin& login) {
        ++wire->ChannelsMade;
        wire->LastEndpoint = endpoint;
        wire->LastLogin = login;
        return std::make_unique<TFakeChannel>(wire);
    };
}

inline TWsmanClock FakeClock(std::shared_ptr<TWire> wire) {
    return [wire] { return wire->Now; };
}

} // namespace zt::test
