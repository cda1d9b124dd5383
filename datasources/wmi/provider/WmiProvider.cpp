/*
 * Property lookup on answer objects, a parse-and-run shortcut, and the projection that backends
 * use to shape each answer to a query.
 */
#include "datasources/wmi/provider/WmiProvider.h"

namespace zt {

const TWmiValue* TWmiObject::Find(const std::string& name) const {
    // Linear search; when a name occurs twice, the first occurrence wins.
    for (const TWmiProperty& property : Properties)
        if (SameWmiName(property.Name, name))
            return &property.Value;
    return nullptr;
}

std::vector<TWmiObject> ExecWql(IWmiProvider& provider, const std::string& wql) {
    return provider.ExecQuery(ParseWql(wql));
}

TWmiObject SelectProperties(const TWmiObject& source, const TWqlQuery& query) {
    TWmiObject answer;
    for (std::string& name : query.UniqueProperties()) {
        const TWmiValue* value = source.Find(name);
        // A name the source lacks becomes Null rather than being dropped, so every answer holds
        // exactly the query's columns.
        answer.Properties.push_back({std::move(name), value ? *value : TWmiValue::Null()});
    }
    return answer;
}

} // namespace zt
