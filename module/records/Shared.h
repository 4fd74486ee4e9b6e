#pragma once
// A record held by a shared owner. The sticker records of a trelk are each held by the trelk's
// record (in its lists) and by the live content object that describes it, and both must see one
// record: a change made through the object is the published record's, and an object rebuilt from
// a record edits that record. So a copy of a Shared shares its record (as a copy of a TrelkData
// shares its sticker records); comparing compares the records' values.

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace trelk {

template <class T>
class Shared {
public:
    // A new record with its defaults.
    Shared() : _record(std::make_shared<T>()) {}
    // A new record holding `value`; implicit, so lists of records are built as lists of values.
    Shared(T value)
        : _record(std::make_shared<T>(std::move(value))) {}  // NOLINT(google-explicit-constructor)
    // The record `record` points at; throws std::invalid_argument for null.
    explicit Shared(std::shared_ptr<T> record) : _record(std::move(record)) {
        if (!_record) {
            throw std::invalid_argument("Shared: a record is required");
        }
    }

    [[nodiscard]] T& operator*() const { return *_record; }
    [[nodiscard]] T* operator->() const { return _record.get(); }
    [[nodiscard]] const std::shared_ptr<T>& Pointer() const { return _record; }

    friend bool operator==(const Shared& a, const Shared& b) { return *a._record == *b._record; }

private:
    std::shared_ptr<T> _record;
};

// A JSON array (or null) of records with shared owners.
template <class T>
using SharedList = std::optional<std::vector<Shared<T>>>;

}  // namespace trelk
