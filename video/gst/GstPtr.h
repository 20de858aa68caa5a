#pragma once
// Owning pointers for GStreamer and GLib objects: every reference the video
// code takes is released by a destructor, on every path.
//
//   TGstPtr<GstElement> e = AdoptFloating(gst_element_factory_make(...));
//   TGstPtr<GstCaps> caps(gst_caps_from_string("video/x-raw"));
//   TGstPtr<GstPad> pad(gst_element_get_static_pad(e.get(), "src"));
//
// A pointer taken from a function that returns a new (full) reference is
// adopted as it is; a floating one (fresh elements) with AdoptFloating, which
// sinks it; a borrowed one with Ref.
//
// A bin takes a reference of its own for every element added to it (a
// floating one is sunk, any other one is referenced once more): hand it the
// owned pointer as it is, gst_bin_add(bin, e.get()), never an extra reference,
// which nobody would release.

#include <gst/gst.h>
#include <memory>
#include <type_traits>

namespace pixmira {

template <class T> struct TGstUnref {
    void operator()(T* p) const
    {
        if constexpr (std::is_same_v<T, GstCaps>)
            gst_caps_unref(p);
        else if constexpr (std::is_same_v<T, GstSample>)
            gst_sample_unref(p);
        else if constexpr (std::is_same_v<T, GstBuffer>)
            gst_buffer_unref(p);
        else if constexpr (std::is_same_v<T, GstMessage>)
            gst_message_unref(p);
        else if constexpr (std::is_same_v<T, GstEvent>)
            gst_event_unref(p);
        else if constexpr (std::is_same_v<T, GstQuery>)
            gst_query_unref(p);
        else if constexpr (std::is_same_v<T, GstStructure>)
            gst_structure_free(p);
        else if constexpr (std::is_same_v<T, GError>)
            g_error_free(p);
        else if constexpr (std::is_same_v<T, gchar>)
            g_free(p);
        else if constexpr (std::is_same_v<T, GList>)
            g_list_free_full(p, gst_object_unref);
        else if constexpr (std::is_same_v<T, GstIterator>)
            gst_iterator_free(p);
        else
            gst_object_unref(p); // GstObject and its subclasses
    }
};

template <class T> using TGstPtr = std::unique_ptr<T, TGstUnref<T>>;

// A new reference to a borrowed object.
template <class T> TGstPtr<T> Ref(T* p)
{
    if (p != nullptr)
        gst_object_ref(p);
    return TGstPtr<T>(p);
}

// Takes a floating reference (a new element) into ownership.
template <class T> TGstPtr<T> AdoptFloating(T* p)
{
    if (p != nullptr)
        gst_object_ref_sink(p);
    return TGstPtr<T>(p);
}

} // namespace pixmira
