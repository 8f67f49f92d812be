// Message stanzas from peers: the payload element and direct invitations, read from any XML.
#include <gloox/parser.h>
#include <gloox/tag.h>
#include <gloox/taghandler.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "im/CZTMUCInvitation.h"
#include "im/ZTCustomExtension.h"

namespace {

// Runs both readers on every element down to the depth limit, not only where a payload or
// invitation would normally stand, and writes each result back to XML.
struct Reader : gloox::TagHandler {
  ZTCustomExtension factory;
  void Visit(const gloox::Tag* tag, int depth) {
    // Bounds the recursion: the stanza itself is depth 0, and elements below depth 32 are skipped.
    if (!tag || depth > 32) return;
    std::unique_ptr<gloox::StanzaExtension> custom(factory.newInstance(tag));
    // The cast is unchecked, so the factory has to return a ZTCustomExtension, never null, for any
    // tag.
    auto* ext = static_cast<ZTCustomExtension*>(custom.get());
    std::string type, content;
    ext->GetValue(type, content);
    std::unique_ptr<gloox::Tag> out(ext->tag());
    if (out) (void)out->xml();
    gloox::CZTMUCInvitation invitation(tag);
    std::unique_ptr<gloox::Tag> written(invitation.tag());
    (void)written->xml();
    for (const gloox::Tag* child : tag->children()) Visit(child, depth + 1);
  }
  void handleTag(gloox::Tag* tag) override { Visit(tag, 0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader;
  gloox::Parser parser(&reader);
  // The stream element stays open, so that each element of the input reaches handleTag() as a
  // stanza of its own.
  std::string text = "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>";
  text.append(reinterpret_cast<const char*>(data), size);
  parser.feed(text);
  return 0;
}
