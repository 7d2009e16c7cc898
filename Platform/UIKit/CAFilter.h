#pragma once
// Compositor filters reached by name ("CAFilter"): a type such as
// "gaussianBlur", "colorSaturate" or "colorMatrix" with named inputs. Set as
// a layer's background filters. The class can be switched off, as on a
// system where it is missing: then filterWithType answers nothing.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using CAFilterValue = std::variant<double, std::string, std::vector<float>>;

class CAFilter {
public:
    explicit CAFilter(std::string type) : _type(std::move(type)) {}

    // Nothing when the filter class is not available.
    static std::shared_ptr<CAFilter> filterWithType(const std::string& type);
    static bool isAvailable();
    static void setAvailable(bool available);  // tests

    const std::string& type() const { return _type; }
    void setValue(CAFilterValue value, const std::string& key) {
        ++_writes;
        _inputs[key] = std::move(value);
    }
    std::optional<CAFilterValue> valueForKey(const std::string& key) const;
    const std::map<std::string, CAFilterValue>& inputs() const { return _inputs; }
    // How many times an input was written (tests of needless writes).
    std::size_t writeCount() const { return _writes; }

private:
    std::string _type;
    std::map<std::string, CAFilterValue> _inputs;
    std::size_t _writes = 0;
};
