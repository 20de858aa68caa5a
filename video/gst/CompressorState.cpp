/*
 * Saves an encoder's changed properties as text lines and sets them again on another element. Both
 * directions use the same editability test, so a saved state cannot set a property that saving
 * would have skipped. A null encoder gives an empty state, or is left alone.
 */
#include "video/gst/CompressorState.h"

#include "video/gst/GstPtr.h"

#include <sstream>

namespace pixmira {

bool IsEditableProperty(const GParamSpec* param)
{
    // Comparing with the whole mask demands both flags; a plain non-zero test would accept a
    // read-only property.
    return (param->flags & G_PARAM_READWRITE) == G_PARAM_READWRITE &&
           (param->flags & (G_PARAM_CONSTRUCT_ONLY | G_PARAM_DEPRECATED)) == 0 && g_strcmp0(param->name, "name") != 0 &&
           g_strcmp0(param->name, "parent") != 0;
}

std::vector<uint8_t> ReadCompressorState(GstElement* encoder)
{
    std::string text;
    if (encoder == nullptr)
        return {};
    guint count = 0;
    GParamSpec** params = g_object_class_list_properties(G_OBJECT_GET_CLASS(encoder), &count);
    for (guint i = 0; i < count; ++i) {
        GParamSpec* param = params[i];
        if (!IsEditableProperty(param))
            continue;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, param->value_type);
        g_object_get_property(G_OBJECT(encoder), param->name, &value);
        if (!g_param_value_defaults(param, &value)) {
            // A value that has no serialised form is left out of the state.
            TGstPtr<gchar> serialised(gst_value_serialize(&value));
            if (serialised)
                text += std::string(param->name) + "=" + serialised.get() + "\n";
        }
        g_value_unset(&value);
    }
    g_free(params);
    return {text.begin(), text.end()};
}

void ApplyCompressorState(GstElement* encoder, const std::vector<uint8_t>& state)
{
    if (encoder == nullptr)
        return;
    std::istringstream lines(std::string(state.begin(), state.end()));
    std::string line;
    while (std::getline(lines, line)) {
        // The first "=" splits the line, so the value itself may contain more of them.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = line.substr(0, equals);
        GParamSpec* param = g_object_class_find_property(G_OBJECT_GET_CLASS(encoder), name.c_str());
        if (param == nullptr || !IsEditableProperty(param))
            continue;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, param->value_type);
        // The text is parsed as the property's declared type; on failure the property keeps its
        // present value.
        if (gst_value_deserialize(&value, line.c_str() + equals + 1))
            g_object_set_property(G_OBJECT(encoder), name.c_str(), &value);
        g_value_unset(&value);
    }
}

} // namespace pixmira
