// Entry names in the tickets folder and its ticket folders, which any
// program of the user can make. A name is taken for a leftover of the
// store only in the exact form its writers give one; every name they give
// is taken; and no ticket folder's name is ever one.

#include <utility>

#include "FuzzTarget.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/UUID.hpp"

KESTREL_FUZZ_TARGET(LeftoverName) {
  using Kestrel::TicketStore;
  constexpr std::size_t uuidLength = 36;
  const TicketStore::Leftover kind = TicketStore::leftoverKind(data);
  if (kind != TicketStore::Leftover::none) {
    if (data.size() < uuidLength || !Kestrel::UUID::isRandomText(data.substr(data.size() - uuidLength))) {
      Kestrel::Fuzz::fail("a leftover does not end in a UUID as the store writes one");
    }
    const std::string_view head = data.substr(0, data.size() - uuidLength);
    // "." + a name + the mark, the name as the writer takes it.
    const auto namedWith = [&](std::string_view mark, bool (*takes)(std::string_view)) {
      return head.size() > 1 + mark.size() && head.starts_with('.') && head.ends_with(mark) &&
             takes(head.substr(1, head.size() - 1 - mark.size()));
    };
    bool exact = false;
    switch (kind) {
      case TicketStore::Leftover::staging:
        exact = head == ".staging-" || namedWith(".staging-", &TicketStore::isTicketFolderName);
        break;
      case TicketStore::Leftover::latestLink:
        exact = head == ".latest-";
        break;
      case TicketStore::Leftover::aside:
        exact = namedWith(".aside-", &TicketStore::isTicketFolderName);
        break;
      case TicketStore::Leftover::temporary:
        exact = namedWith(".tmp-", &TicketStore::isPlainFileName);
        break;
      case TicketStore::Leftover::none:
        break;
    }
    if (!exact) Kestrel::Fuzz::fail("a leftover's name is not in its writer's exact form");
    if (TicketStore::isTicketFolderName(data)) Kestrel::Fuzz::fail("a ticket folder's name is taken for a leftover");
  }
  // What a save names after its ticket folder is known as its own.
  if (TicketStore::isTicketFolderName(data)) {
    for (const auto& [mark, kind] : {std::pair{".staging-", TicketStore::Leftover::staging},
                                     std::pair{".aside-", TicketStore::Leftover::aside}}) {
      if (TicketStore::leftoverKind(Kestrel::Files::markedName(data, mark)) != kind) {
        Kestrel::Fuzz::fail("a save's own folder is not known as one");
      }
    }
  }
  if (TicketStore::isPlainFileName(data) &&
      TicketStore::leftoverKind(Kestrel::Files::temporaryName(data)) != TicketStore::Leftover::temporary) {
    Kestrel::Fuzz::fail("the atomic writer's temporary is not known as one");
  }
}
