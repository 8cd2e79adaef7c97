#include "platform_traits.h"

namespace vkt::test {

const PlatformTraits kPlatform = {
    /*windowsLayer=*/true,
    /*exportsByOrdinal=*/true,
    /*narrowTextIsAnsi=*/true,
    /*fileNamesTakeAnyByte=*/false,
};

}  // namespace vkt::test
