#include "platform_traits.h"

namespace vkt::test {

const PlatformTraits kPlatform = {
    /*windowsLayer=*/false,
    /*exportsByOrdinal=*/false,
    /*narrowTextIsAnsi=*/false,
    /*fileNamesTakeAnyByte=*/true,
};

}  // namespace vkt::test
