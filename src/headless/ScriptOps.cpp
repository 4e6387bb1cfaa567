/*
 * Keeps a table of named operations and turns script text into a list of timed steps checked
 * against it. Operations have to be added before ParseScript runs, because each line's operation
 * is looked up, its argument count compared and its optional check called while parsing. The first
 * fault throws, so a caller gets the whole list or nothing. No operation is carried out here.
 */
#include "headless/ScriptOps.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/Text.h"

namespace karvoth {

bool ScriptOps::Add(ScriptOp op) {
    if (op.name.empty() || ops_.count(op.name)) return false;
    if (op.usage.empty()) op.usage = op.name;
    order_.push_back(op.name);
    // The map key is its own copy, so moving op into the map leaves the stored op.name whole.
    std::string name = op.name;
    ops_.emplace(std::move(name), std::move(op));
    return true;
}

const ScriptOp* ScriptOps::Find(std::string_view name) const {
    auto it = ops_.find(name);
    return it == ops_.end() ? nullptr : &it->second;
}

std::string ScriptOps::Usage() const {
    std::string out;
    for (const std::string& n : order_) {
        if (!out.empty()) out += ", ";
        // This find cannot miss: Add fills order_ and ops_ together and nothing here removes from
        // either.
        out += ops_.find(n)->second.usage;
    }
    return out;
}

std::vector<ScriptStep> ParseScript(std::string_view text, const std::string& source,
                                    const ScriptOps& ops) {
    std::vector<ScriptStep> steps;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // The cut comes before the split into words, so a mark inside a word also starts a
        // comment: "5 quit#now" reads as "5 quit".
        if (size_t c = line.find_first_of(";#"); c != std::string_view::npos)
            line = line.substr(0, c);

        std::vector<std::pair<std::string, int>> words;  // word, column
        for (size_t i = 0; i < line.size();) {
            // '\r' counts as a blank, so files with CRLF line ends parse the same.
            if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
            // Columns count bytes from 1, and a tab is one column.
            words.emplace_back(std::string(line.substr(i, j - i)), static_cast<int>(i) + 1);
            i = j;
        }
        auto fail = [&](int column, const std::string& what) {
            throw std::runtime_error(source + ":" + std::to_string(lineNo) + ":" +
                                     std::to_string(column) + ": " + what);
        };
        if (words.empty()) {
            if (end == text.size()) break;
            continue;
        }
        ScriptStep step;
        step.line = lineNo;
        const std::string& t = words[0].first;
        // NaN has to be kept out here, as it would break the ordering that the sort at the end
        // relies on.
        if (!ParseWhole(t, step.time) || !std::isfinite(step.time) || step.time < 0.0)
            fail(words[0].second, "expected a time in seconds, got '" + t + "'");
        if (words.size() < 2)
            fail(words[0].second + static_cast<int>(t.size()), "missing operation");
        step.op = words[1].first;
        const ScriptOp* op = ops.Find(step.op);
        if (!op) fail(words[1].second, "unknown operation '" + step.op + "'");
        const int nargs = static_cast<int>(words.size()) - 2;
        if (nargs < op->minArgs || nargs > op->maxArgs)
            fail(words[1].second,
                 step.op + " takes " + std::to_string(op->minArgs) +
                     (op->maxArgs != op->minArgs ? "-" + std::to_string(op->maxArgs) : "") +
                     " argument(s), got " + std::to_string(nargs));
        for (size_t i = 2; i < words.size(); ++i) step.args.push_back(words[i].first);
        if (op->check) {
            std::string why;
            int bad = op->check(step.args, why);
            // Argument 0 is words[2], hence the + 2. An index past the last argument has no word
            // to point at, so the error then names the operation's column.
            if (bad >= 0 && bad < nargs) fail(words[static_cast<size_t>(bad) + 2].second, why);
            if (bad >= nargs) fail(words[1].second, why);
        }
        steps.push_back(std::move(step));
        if (end == text.size()) break;
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const ScriptStep& a, const ScriptStep& b) { return a.time < b.time; });
    return steps;
}

}  // namespace karvoth
