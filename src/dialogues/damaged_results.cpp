// The boxes about damaged stored results (see damaged_results.h).
#include "dialogues/damaged_results.h"

#include <string>

#include "base/stage_error.h"
#include "calculation/archive.h"
#include "terminal/dialogs.h"

namespace {

// Only 1 takes the singular: 1 gives " stored diagram", 3 gives " stored diagrams".
std::string counted(int count, const char* one, const char* many) {
    return std::to_string(count) + (count == 1 ? one : many);
}

void tell_left_out(const CatalogCheck& check) {
    if (check.duplicated > 0)
        message_box(10, 10, "tmp/catalog.tp holds " + counted(check.duplicated, " stored diagram", " stored diagrams") +
                                " twice.$Each is used once.$");
    // Records that fail while their diagrams are stored soundly elsewhere.
    const int left_out = check.misplaced + (check.missing == 0 ? check.failed : 0);
    // With 2 misplaced and 1 failed record the box says 3 when no diagram is missing, but 2 when
    // one is, because the failed records then go with the question about calculating again.
    if (left_out > 0)
        message_box(10, 10, "tmp/catalog.tp is damaged: " + counted(left_out, " record", " records") +
                                "$name no sound stored diagram.$They are left out.$");
}

}  // namespace

// False covers sound results, nothing missing, a refusal and a failed write; true comes only after
// the marking succeeded.
bool offer_recalculation(const ProcessData& process, const std::vector<Parameter>& parameters) {
    const ResultLimits limits = result_limits(parameters, process.incoming + process.outgoing_count);
    const CatalogCheck check = check_stored_results(limits);
    if (check.sound()) return false;
    tell_left_out(check);
    // Doubled or stray records alone cost no diagram, so there is nothing to calculate again.
    if (check.missing == 0) return false;
    const bool one = check.missing == 1;
    const std::string question = "tmp/archive.bt is damaged: " +
                                 counted(check.missing, " stored diagram fails its", " stored diagrams fail their") +
                                 " check.$Calculate " + (one ? "it" : "them") + " again?$";
    if (!ask_yes_no(10, 10, question)) return false;
    try {
        // Takes the same limits as the check above, so both judge the records by one measure. A
        // DiskError ends in false, and the caller is not told that anything was marked.
        forget_damaged_results(limits);
    } catch (const DiskError& error) {
        message_box(10, 10, " " + error.file + " cannot be written.$");
        return false;
    }
    message_box(10, 10, counted(check.missing, " diagram is", " diagrams are") +
                            " marked as not calculated.$\"Symbolic calculations\" calculates " + (one ? "it" : "them") +
                            " again.$");
    return true;
}
