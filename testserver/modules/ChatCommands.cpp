// The operators' chat on the list port: a console's
//   <client2zenk type="chatmsg" from="sarah" to="*" message="..."/>
// goes out at once as one Insert on the list "chat" to every subscriber, the
// sender included, its row <chat from message/>. Lines are not kept: a
// refresh of "chat" sends only "refreshing" and "refreshed".
#include "Xml.h"
#include "lists/ListService.h"
#include "lists/PushedLists.h"

#include <atomic>

namespace {

void ChatMessage(ServerContext &, const pugi::xml_node &req)
{
    static std::atomic<qint64> next{1};
    pugi::xml_document doc;
    pugi::xml_node chat = doc.append_child("chat");
    xml::SetAttr(chat, "from", xml::Attr(req, "from"));
    xml::SetAttr(chat, "message", xml::Attr(req, "message"));
    const QString list = PushedLists::Name(QStringLiteral("chat"));
    PushedLists &lists = PushedLists::instance();
    emit lists.published(list, PushedLists::Item("Insert", list, xml::Render(chat), PushedLists::Key(next++, 0)));
}

[[maybe_unused]] const bool registered = ListService::RegisterRequestType(QStringLiteral("chatmsg"), &ChatMessage);

} // namespace
