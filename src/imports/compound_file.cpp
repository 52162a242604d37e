#include "imports/compound_file.hpp"

// Only the parts of libgsf that read: its gio headers clash with Qt's
// keywords.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>

#include <memory>
#include <mutex>

namespace kongju {

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Owned = std::unique_ptr<void, Unref>;

// libgsf warns on stderr of each fault it finds in a damaged file; the
// import says in one line what it makes of the file, and so the warnings are
// kept from the user.
void QuietLibgsf()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const auto quiet = [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {};
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_RECURSION);
        for (const char* domain : {"libgsf", "libgsf:msole", "libgsf:utils"})
            g_log_set_handler(domain, levels, quiet, nullptr);
    });
}

// The compound file over the bytes in place; null when it is none. The
// bytes outlive it: both callers hold them for the call.
std::pair<Owned, GsfInfile*> Open(const QByteArray& file)
{
    QuietLibgsf();
    GsfInput* input = gsf_input_memory_new(reinterpret_cast<const guint8*>(file.constData()), file.size(), FALSE);
    if (!input)
        return {};
    Owned source(input);
    GError* error = nullptr;
    GsfInfile* ole = gsf_infile_msole_new(input, &error);
    if (error)
        g_error_free(error);
    return {Owned(ole), ole};
}

}  // namespace

std::optional<QStringList> CompoundStreamNames(const QByteArray& file)
{
    const auto [owned, ole] = Open(file);
    if (!ole)
        return std::nullopt;
    QStringList names;
    const int count = gsf_infile_num_children(ole);
    for (int i = 0; i < count; ++i)
        if (const char* name = gsf_infile_name_by_index(ole, i))
            names.append(QString::fromUtf8(name));
    return names;
}

std::optional<QByteArray> CompoundStream(const QByteArray& file, const char* name)
{
    const auto [owned, ole] = Open(file);
    if (!ole)
        return std::nullopt;
    GsfInput* child = gsf_infile_child_by_name(ole, name);
    if (!child)
        return std::nullopt;
    const Owned stream(child);
    const gsf_off_t size = gsf_input_size(child);
    if (size < 0 || size > file.size())
        return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (size > 0 && !gsf_input_read(child, static_cast<size_t>(size), reinterpret_cast<guint8*>(bytes.data())))
        return std::nullopt;
    return bytes;
}

}  // namespace kongju
