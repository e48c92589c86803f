/* A GStreamer element named "autovideoflip" for GStreamer releases that lack
 * it (before 1.24): WebKitGTK's video encoder puts one in front of every
 * encoder and records no video without it. It is a bin around "videoflip"
 * with the same "video-direction" property. The shell adds the folder of this
 * plugin to GStreamer's plugin path before the web view starts. */
#define PACKAGE "ventora-studio"
#include <gst/gst.h>

/* Wraps one videoflip element in a bin that can be created under another element name. Creating an
   instance builds the inner element and exposes its two pads as the bin's own, so buffers pass
   straight through it. Reads and writes of "video-direction" are forwarded to the inner element,
   and the bin keeps no copy of the value. The flip pointer is borrowed: the bin owns the child
   once it is added, and the pointer stays null when videoflip can't be made. */
typedef struct {
    GstBin parent;
    GstElement *flip;
} VtAutoVideoFlip;

typedef struct {
    GstBinClass parent_class;
} VtAutoVideoFlipClass;

G_DEFINE_TYPE(VtAutoVideoFlip, vt_auto_video_flip, GST_TYPE_BIN)

enum { PROP_0, PROP_VIDEO_DIRECTION };

/* Any caps are accepted here; the real limits come from the inner videoflip's pads during
   negotiation. */
static GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

static void vt_auto_video_flip_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
    VtAutoVideoFlip *self = (VtAutoVideoFlip *)object;
    /* Without an inner element there is nothing to hold the value, so the call only logs a
       warning. */
    if (id == PROP_VIDEO_DIRECTION && self->flip)
        g_object_set_property(G_OBJECT(self->flip), "video-direction", value);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void vt_auto_video_flip_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
    VtAutoVideoFlip *self = (VtAutoVideoFlip *)object;
    if (id == PROP_VIDEO_DIRECTION && self->flip)
        g_object_get_property(G_OBJECT(self->flip), "video-direction", value);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void vt_auto_video_flip_class_init(VtAutoVideoFlipClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    object_class->set_property = vt_auto_video_flip_set_property;
    object_class->get_property = vt_auto_video_flip_get_property;

    /* The property takes videoflip's own enumeration, found on videoflip. */
    GstElement *probe = gst_element_factory_make("videoflip", NULL);
    /* Without videoflip, or if its property is not an enumeration, the class is still registered
       but has no "video-direction". */
    if (probe) {
        GParamSpec *ps = g_object_class_find_property(G_OBJECT_GET_CLASS(probe), "video-direction");
        if (ps && G_IS_PARAM_SPEC_ENUM(ps))
            g_object_class_install_property(
                object_class, PROP_VIDEO_DIRECTION,
                g_param_spec_enum("video-direction", "Video direction", "The direction to flip or rotate the video to",
                                  ps->value_type, G_PARAM_SPEC_ENUM(ps)->default_value,
                                  G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
        /* Released only after the new property has taken its type and default from ps, which
           belongs to videoflip's class. */
        gst_object_unref(probe);
    }
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(element_class, "Automatic video flip", "Filter/Effect/Video",
                                          "Flips and rotates video as its orientation says (videoflip)",
                                          "ventora Studio");
}

static void vt_auto_video_flip_init(VtAutoVideoFlip *self) {
    self->flip = gst_element_factory_make("videoflip", NULL);
    /* The bin then exists without pads, so linking to it fails while creating it does not. */
    if (!self->flip) return;
    gst_bin_add(GST_BIN(self), self->flip);
    GstPad *sink = gst_element_get_static_pad(self->flip, "sink");
    GstPad *src = gst_element_get_static_pad(self->flip, "src");
    gst_element_add_pad(GST_ELEMENT(self), gst_ghost_pad_new_from_template("sink", sink, gst_static_pad_template_get(&sink_template)));
    gst_element_add_pad(GST_ELEMENT(self), gst_ghost_pad_new_from_template("src", src, gst_static_pad_template_get(&src_template)));
    /* gst_element_get_static_pad returned new references; the ghost pads hold their targets on
       their own. */
    gst_object_unref(sink);
    gst_object_unref(src);
}

static gboolean plugin_init(GstPlugin *plugin) {
    /* With rank NONE automatic plugging passes the element over, so it is used only when asked for
       by name. */
    return gst_element_register(plugin, "autovideoflip", GST_RANK_NONE, vt_auto_video_flip_get_type());
}

/* GStreamer derives the descriptor's symbol from the library's file name, so vtautovideoflip and
   that file name must change together. */
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, vtautovideoflip, "autovideoflip for GStreamer before 1.24",
                  plugin_init, "1.0.1", "LGPL", "ventora-studio", "https://ventora.example/")
