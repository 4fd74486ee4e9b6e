#pragma once
// Writes a TrelkData as the module publishes it: the plain mapping of its fields, with the
// three picture keys taken out of their places and appended at the end as texts.
//
// One converter belongs to one write (a JsonOut), so concurrent writes on different threads
// never share its state. While it is writing a record it declines (CanWrite is false) and the
// caller falls back to the plain mapping, so a nested write of a record cannot re-enter it.

#include <string>

namespace trelk {
struct TrelkData;
}

namespace trelk::detail {

class JsonOut;

class TrelkDataJsonConverter {
public:
    [[nodiscard]] bool CanWrite() const { return !_busy; }

    // Precondition: CanWrite(). Throws FieldError as the plain mapping does.
    void Write(JsonOut& out, const TrelkData& record);

    // Marks the converter busy for its lifetime, also when the write inside throws.
    class BusyScope {
    public:
        explicit BusyScope(TrelkDataJsonConverter& converter) : _converter(converter) {
            _converter._busy = true;
        }
        ~BusyScope() { _converter._busy = false; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        TrelkDataJsonConverter& _converter;
    };

private:
    bool _busy = false;
};

// Writes `record` through `out`'s converter when it accepts, else with the plain mapping.
void WriteTrelkData(JsonOut& out, const TrelkData& record);

// The plain mapping of a record: every key in declared order, the pictures as objects. What a
// record looks like before the converter's step; not a form the module hands to anyone.
[[nodiscard]] std::string ToPlainJson(const TrelkData& record);

}  // namespace trelk::detail
