#include "commands/backend_upload_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "commands/backend_response.h"
#include "commands/backend_session.h"
#include "commands/chosen_files.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/regular_file.h"
#include "platform/utf8_path.h"

namespace korvel {

namespace {

namespace fs = std::filesystem;

std::string random_boundary() { return "----korvel" + text::random_hex(64); }

// HTML form submission: quote, CR and LF in a part's name escaped so the header stays intact.
std::string escape_part_name(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out.push_back(c);
    }
    return out;
}

}  // namespace

namespace {

result<http_request> prepare_upload(const backend_session& session, chosen_files& chosen,
                                    const upload_file_args& request, url::url& resolved_url) {
    auto resolved = resolve_backend_url(request.url, session.settings());
    if (!resolved) return std::move(resolved).take_error();
    const std::string url_text = resolved->href();
    resolved_url = *resolved;

    const fs::path path = platform::path_from_utf8(request.file_path);
    auto picked = chosen.take(path);
    if (!picked) return fail("Upload file was not chosen in the file dialog");
    // Named no file when picked: nothing at that path is opened, whatever is there now.
    if (!picked->resolved) return fail("Upload file is not readable: " + platform::os_error_text(ENOENT));

    // The file is opened where it was when picked, never through a link, and checked on the
    // open descriptor: a file put at that path since (a link, another file) is not sent.
    auto file = platform::read_only_file::open(picked->resolved->path);
    if (!file) return fail("Upload file is not readable: " + file.error_text());
    if (file->identity() != picked->resolved->identity) return fail("Upload file was not chosen in the file dialog");
    // Rewritten in place since the pick: the user chose what it held then, not what it holds now.
    if (file->regular() && file->version() != picked->resolved->version)
        return fail("Upload file changed since it was chosen");
    // A non-regular file (a folder, a FIFO, a device) has no byte length of its own.
    const std::uint64_t length = file->size();

    // The page may ask for less than the host's limit, never for more.
    const std::uint64_t asked = request.max_file_size_mb.value_or(default_upload_limit_mb);
    if (asked >= upload_limit_mb_bound) return fail("Invalid upload size limit");
    const std::uint64_t limit = std::min(asked, default_upload_limit_mb);
    const std::uint64_t limit_bytes = limit * 1048576u;
    const std::string too_large = "Upload file exceeds " + std::to_string(limit) + " MB";
    if (length > limit_bytes) return fail(too_large);
    if (!file->regular())
        return fail("Failed to read upload file: " +
                    (file->directory() ? platform::os_error_text(EISDIR) : std::string("not a regular file")));

    const std::string boundary = random_boundary();
    const std::string name = platform::path_to_utf8(path.filename());
    // The file is read straight into the form body, after its part header.
    std::string form = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                       escape_part_name(request.file_field) + "\"; filename=\"" + escape_part_name(name) + "\"\r\n\r\n";
    std::string tail = "\r\n";
    for (const auto& [field, value] : request.fields) {
        tail.append("--").append(boundary).append("\r\nContent-Disposition: form-data; name=\"");
        tail.append(escape_part_name(field)).append("\"\r\n\r\n").append(value).append("\r\n");
    }
    tail += "--" + boundary + "--\r\n";
    const std::size_t header = form.size();
    form.reserve(header + static_cast<std::size_t>(length) + tail.size());
    // One byte past the limit tells a file that grew since it was measured.
    if (auto read = file->read_into(form, static_cast<std::size_t>(limit_bytes + 1)); !read)
        return fail("Failed to read upload file: " + read.error_text());
    if (form.size() - header > limit_bytes) return fail(too_large);
    if (name.empty() || !is_valid_utf8(name)) return fail("Invalid upload file name");
    form += tail;

    http_request upload;
    upload.method = "POST";
    upload.url = url_text;
    upload.headers = {{"accept", std::string(default_accept)},
                      {"content-type", "multipart/form-data; boundary=" + boundary}};
    upload.body = std::move(form);
    upload.max_body = backend_body_limit;
    return upload;
}

}  // namespace

void backend_upload_file(const backend_session& session, chosen_files& chosen, const upload_file_args& request,
                         const backend_session::executor& post, command_reply reply) {
    url::url target;
    auto upload = prepare_upload(session, chosen, request, target);
    if (!upload) return reply(std::move(upload).take_error());
    std::string url_text = upload->url;
    session.exchange(std::move(*upload), target, session.cookies().generation(), post,
                     [reply = std::move(reply), url_text](result<http_response> response) {
                         if (!response)
                             return reply(fail("Backend upload failed for " + url_text + ": " + response.error_text()));
                         if (response->body_too_large) return reply(fail("Upload response exceeds 16 MB"));
                         if (response->body_error)
                             return reply(fail("Failed to read upload response: " + *response->body_error));
                         reply(to_json(make_backend_response(*response, url_text)));
                     });
}

}  // namespace korvel
