// The storage of messages: every message gets a place of its own that holds
// all of it, a deleted message's place serves again, and messages of every
// size and class can be made and deleted in any order.
#include "midi/MessageStorage.h"
#include "midi/Midi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Place {
    unsigned char* bytes;
    std::size_t size;
    unsigned char mark;
};

TEST(MessageStorage, PlacesOfEverySizeAreAlignedAndDoNotOverlap) {
    std::mt19937 random(7);
    std::vector<Place> places;
    // Enough to fill several blocks, in sizes around every size class and
    // beyond the largest.
    for (int i = 0; i < 20000; ++i) {
        const std::size_t size = 1 + random() % 80;
        auto* bytes = static_cast<unsigned char*>(messagestorage::allocate(size));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::max_align_t), 0u)
            << "size " << size;
        const auto mark = static_cast<unsigned char>(i);
        std::memset(bytes, mark, size);
        places.push_back({bytes, size, mark});
        // Now and then one goes back and its place is taken again.
        if (random() % 4 == 0) {
            const std::size_t k = random() % places.size();
            messagestorage::release(places[k].bytes, places[k].size);
            places[k] = places.back();
            places.pop_back();
        }
    }
    for (const Place& p : places) {
        for (std::size_t i = 0; i < p.size; ++i) {
            ASSERT_EQ(p.bytes[i], p.mark) << "a place of " << p.size << " bytes was overwritten";
        }
        messagestorage::release(p.bytes, p.size);
    }
}

TEST(MessageStorage, AReleasedPlaceServesTheNextMessageOfItsSize) {
    if (!messagestorage::sharesBlocks()) {
        GTEST_SKIP() << "every message has an allocation of its own in this build";
    }
    void* first = messagestorage::allocate(16);
    messagestorage::release(first, 16);
    EXPECT_EQ(messagestorage::allocate(9), first);
    void* large = messagestorage::allocate(40);
    messagestorage::release(large, 40);
    EXPECT_NE(messagestorage::allocate(16), large) << "only messages of its own size use it";
    EXPECT_EQ(messagestorage::allocate(48), large);
}

// A message of one of four classes (two sizes) with values of its own.
std::unique_ptr<MidiMessage> numbered(int n) {
    std::unique_ptr<MidiMessage> m;
    switch (n % 4) {
    case 0: {
        auto on = std::make_unique<MidiNoteOn>();
        on->setKey(static_cast<unsigned char>(n % 128));
        m = std::move(on);
        break;
    }
    case 1: {
        auto text = std::make_unique<MidiMetaEvent>();
        text->setType(MidiMetaEvent::typeText);
        text->setContent(MString(std::to_string(n).c_str()));
        m = std::move(text);
        break;
    }
    case 2: {
        auto tempo = std::make_unique<MidiMetaSetTempo>();
        tempo->setTempo(static_cast<uint32_t>(n));
        m = std::move(tempo);
        break;
    }
    default:
        m.reset(new MidiStop);
        break;
    }
    m->setDelay(MidiDelay(static_cast<uint32_t>(n)));
    return m;
}

void expectNumbered(const MidiMessage& m, int n) {
    ASSERT_EQ(m.delay().value(), static_cast<uint32_t>(n));
    switch (n % 4) {
    case 0:
        ASSERT_EQ(dynamic_cast<const MidiNoteOn&>(m).key(), n % 128);
        break;
    case 1:
        ASSERT_EQ(std::string(dynamic_cast<const MidiMetaEvent&>(m).content().c_str()),
                  std::to_string(n));
        break;
    case 2:
        ASSERT_EQ(dynamic_cast<const MidiMetaSetTempo&>(m).tempo(), static_cast<uint32_t>(n));
        break;
    default:
        ASSERT_EQ(m.status(), 0xFC);
        break;
    }
}

// Messages deleted through the base class in an order that mixes their
// sizes leave the others intact, and new messages and copies in their
// places keep their own values.
TEST(MessageStorage, MessagesOfEveryClassKeepTheirValues) {
    std::mt19937 random(11);
    std::vector<std::unique_ptr<MidiMessage>> events;
    std::vector<int> numbers;
    for (int n = 0; n < 12000; ++n) {
        events.push_back(numbered(n));
        numbers.push_back(n);
    }
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (random() % 2 == 0) {
                events[i].reset();
            }
        }
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (!events[i]) {
                // Half of them new, half copies of a neighbour.
                const std::size_t other = (i + 1) % events.size();
                if (random() % 2 == 0 && events[other]) {
                    events[i].reset(events[other]->copy());
                    numbers[i] = numbers[other];
                } else {
                    numbers[i] = 12000 * (round + 1) + static_cast<int>(i);
                    events[i] = numbered(numbers[i]);
                }
            }
        }
        for (std::size_t i = 0; i < events.size(); ++i) {
            expectNumbered(*events[i], numbers[i]);
            ASSERT_FALSE(HasFatalFailure()) << "round " << round << ", event " << i;
        }
    }
}

} // namespace
