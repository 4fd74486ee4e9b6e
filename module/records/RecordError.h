#pragma once
// The one error type of the records' JSON layer: a record that cannot be read (or, rarely,
// written) names the key path of the offending value and what was wrong with it.

#include <stdexcept>
#include <string>

namespace trelk {

class RecordError : public std::runtime_error {
public:
    // `path` is the key path from the top of the document, for example
    // "stickers[2].StickerTransform.Position.x"; empty when the problem is the whole text.
    RecordError(std::string path, std::string problem)
        : std::runtime_error(path.empty() ? problem : path + ": " + problem),
          _path(std::move(path)),
          _problem(std::move(problem)) {}

    [[nodiscard]] const std::string& Path() const { return _path; }
    [[nodiscard]] const std::string& Problem() const { return _problem; }

private:
    std::string _path;
    std::string _problem;
};

}  // namespace trelk
