/*
 * Reads back an existing file's records, rewrites the file with those that still fit the given
 * cases, and holds an append descriptor on it for the rest of the object's life. The constructor
 * must go through Rewrite, since Add writes to the descriptor opened there. Both methods keep a
 * byte count of the complete records, which is the length Add cuts the file back to when a write
 * fails partway.
 */
#include "sweep/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/files.h"
#include "cli/text.h"
#include "sim/simulation.h"
#include "sweep/identity.h"

namespace vantor::sweep {

namespace fs = std::filesystem;
using cli::Failure;
using cli::Quote;

namespace {

// The records of a store cut short by a crash or a full disk: its whole records, the last
// line's torn one left out.
std::vector<CaseResult> WholeRecords(const Definition &d, std::string text, const std::string &where)
{
    for (int tries = 0; tries < 3; ++tries) {
        try {
            return ReadIdentified(d, text, where);
        } catch (const sim::Error &) {
            // The search starts one before the last character, to step over a newline that ends
            // the text: "a\nb\nto" becomes "a\nb\n", and if that fails too, "a\n".
            const size_t cut = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
            if (cut == std::string::npos) break;
            text.resize(cut + 1);
        }
    }
    throw sim::Error(where + ": not a file of finished cases of this sweep");
}

} // namespace

// The definition is held by reference and must outlive the store.
CaseStore::CaseStore(fs::path file, const Definition &d, const std::vector<Case> &cases, std::string identity,
                     bool fresh)
    : file_(std::move(file)), d_(d), identity_(std::move(identity))
{
    std::error_code ec;
    if (fs::exists(file_, ec)) {
        const std::string text = cli::ReadFile(file_);
        const std::string id = IdentityOf(text);
        if (fresh) {
            dropped_ = "--fresh";
        } else if (id != identity_) {
            dropped_ = id.empty() ? "unreadable" : "of another sweep (" + ShortIdentity(id) + ")";
        } else {
            try {
                for (CaseResult &r : WholeRecords(d, text, file_.string())) {
                    // Case numbers start at 1, so the range is checked before indexing; the values
                    // must match too, as a number alone could name a different case.
                    const bool ours = r.index >= 1 && static_cast<size_t>(r.index) <= cases.size() &&
                                      cases[static_cast<size_t>(r.index) - 1].values == r.values;
                    if (ours && r.status == "ok") kept_[r.index] = std::move(r);
                }
            } catch (const sim::Error &) {
                // WholeRecords throws before the loop begins, so nothing has been kept at this
                // point.
                dropped_ = "unreadable";
            }
        }
    }
    std::vector<CaseResult> keep;
    for (const auto &[index, r] : kept_)
        keep.push_back(r);
    Rewrite(keep);
}

CaseStore::~CaseStore()
{
    if (fd_ >= 0) ::close(fd_);
}

void CaseStore::Add(const CaseResult &result)
{
    const std::string text = ResultsText(d_, {result});
    const std::string record = text.substr(text.find('\n') + 1); // without the header
    const char *p = record.data();
    size_t left = record.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        // A signal interrupted the call before any byte was written, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = n < 0 ? std::strerror(errno) : "nothing written";
            // Half a record would be read back as none at all, or as a wrong one.
            if (::ftruncate(fd_, whole_) != 0) {
            }
            throw Failure("cannot write " + Quote(file_.string()) + ": " + why);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Advanced only after the full record is written, so it stays on a record boundary.
    whole_ += static_cast<long>(record.size());
}

void CaseStore::Rewrite(const std::vector<CaseResult> &results)
{
    const std::string text = IdentifiedText(identity_, d_, results);
    cli::WriteFileAtomically(file_, text);
    // Reopened by name, so that later appends reach the file just written.
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) throw Failure("cannot write " + Quote(file_.string()) + ": " + std::strerror(errno));
    whole_ = static_cast<long>(text.size());
}

} // namespace vantor::sweep
