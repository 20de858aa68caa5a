<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs">
<context>
    <name>pixmira::TCompressorPage</name>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="298"/>
        <source>The compressor cannot be created.</source>
        <translation>Kompresor nelze vytvořit.</translation>
    </message>
</context>
<context>
    <name>pixmira::TControlsPage</name>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="159"/>
        <source>The device has no controls.</source>
        <translation>Zařízení nemá žádné ovládací prvky.</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="160"/>
        <source>&amp;Default</source>
        <translation>&amp;Výchozí</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="30"/>
        <source>Brightness</source>
        <translation>Jas</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="31"/>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="32"/>
        <source>Saturation</source>
        <translation>Sytost</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="33"/>
        <source>Hue</source>
        <translation>Odstín</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="34"/>
        <source>Sharpness</source>
        <translation>Ostrost</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="35"/>
        <source>Gamma</source>
        <translation>Gama</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="36"/>
        <source>Gain</source>
        <translation>Zesílení</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="37"/>
        <source>Chroma AGC</source>
        <translation>Automatické řízení barev</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="38"/>
        <source>Noise Filter</source>
        <translation>Filtr šumu</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="39"/>
        <source>Off</source>
        <translation>Vypnuto</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="40"/>
        <source>Low</source>
        <translation>Nízký</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="41"/>
        <source>High</source>
        <translation>Vysoký</translation>
    </message>
</context>
<context>
    <name>pixmira::TCrossbarPage</name>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="195"/>
        <source>Composite In (%1)</source>
        <translation>Kompozitní vstup (%1)</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="197"/>
        <source>S-Video In (%1)</source>
        <translation>Vstup S-Video (%1)</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="203"/>
        <source>Video decoder input:</source>
        <translation>Vstup video dekodéru:</translation>
    </message>
</context>
<context>
    <name>pixmira::TFormatPage</name>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="226"/>
        <source> frames/s</source>
        <translation> snímků/s</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="249"/>
        <source>Pixel format:</source>
        <translation>Formát pixelů:</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="250"/>
        <source>Output size:</source>
        <translation>Výstupní velikost:</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="251"/>
        <source>Frame rate:</source>
        <translation>Snímková frekvence:</translation>
    </message>
</context>
<context>
    <name>pixmira::TLiveImagePage</name>
    <message>
        <location filename="../ui/LiveImagePage.cpp" line="99"/>
        <source>Live image</source>
        <translation>Živý obraz</translation>
    </message>
    <message>
        <location filename="../ui/LiveImagePage.cpp" line="104"/>
        <source>Default values</source>
        <translation>Původní hodnoty</translation>
    </message>
    <message>
        <location filename="../ui/LiveImagePage.cpp" line="105"/>
        <source>Brightness</source>
        <translation>Jas</translation>
    </message>
    <message>
        <location filename="../ui/LiveImagePage.cpp" line="106"/>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <location filename="../ui/LiveImagePage.cpp" line="107"/>
        <source>Hue</source>
        <translation>Odstín</translation>
    </message>
    <message>
        <location filename="../ui/LiveImagePage.cpp" line="108"/>
        <source>Saturation</source>
        <translation>Sytost</translation>
    </message>
    <message>
        <location filename="../ui/LiveImagePage.cpp" line="109"/>
        <source>Border zoom</source>
        <translation>Zvětšení okraje</translation>
    </message>
</context>
<context>
    <name>pixmira::TLiveOverlays</name>
    <message>
        <source>Grid</source>
        <translation>Mřížka</translation>
    </message>
    <message>
        <source>Grid spacing</source>
        <translation>Rozteč mřížky</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automaticky</translation>
    </message>
    <message>
        <location filename="../ui/LiveOverlays.cpp" line="123"/>
        <source>%1 µm</source>
        <translation>%1 µm</translation>
    </message>
    <message>
        <location filename="../ui/LiveOverlays.cpp" line="172"/>
        <source>Scale bar</source>
        <translation>Měřítko</translation>
    </message>
    <message>
        <location filename="../ui/LiveOverlays.cpp" line="173"/>
        <source>Grid (%1 µm)</source>
        <translation>Mřížka (%1 µm)</translation>
    </message>
    <message>
        <location filename="../ui/LiveOverlays.cpp" line="174"/>
        <source>Crosshair</source>
        <translation>Záměrný kříž</translation>
    </message>
    <message>
        <location filename="../ui/LiveOverlays.cpp" line="175"/>
        <source>Measuring line</source>
        <translation>Měřicí úsečka</translation>
    </message>
</context>
<context>
    <name>pixmira::TLiveVideoSettingsPage</name>
    <message>
        <location filename="../ui/LiveVideoSettingsPage.cpp" line="88"/>
        <source>Live image</source>
        <translation>Živý obraz</translation>
    </message>
    <message>
        <location filename="../ui/LiveVideoSettingsPage.cpp" line="93"/>
        <source>Device</source>
        <translation>Zařízení</translation>
    </message>
    <message>
        <location filename="../ui/LiveVideoSettingsPage.cpp" line="94"/>
        <source>TV format</source>
        <translation>TV Formát</translation>
    </message>
    <message>
        <location filename="../ui/LiveVideoSettingsPage.cpp" line="95"/>
        <source>Input</source>
        <translation>Vstup</translation>
    </message>
    <message>
        <location filename="../ui/LiveVideoSettingsPage.cpp" line="96"/>
        <source>Composite</source>
        <translation>Kompozitní</translation>
    </message>
    <message>
        <location filename="../ui/LiveVideoSettingsPage.cpp" line="97"/>
        <source>S-Video</source>
        <translation>S-Video</translation>
    </message>
    <message>
        <location filename="../ui/LiveVideoSettingsPage.cpp" line="98"/>
        <source>Advanced...</source>
        <translation>Upřesnit...</translation>
    </message>
    <message>
        <location filename="../ui/LiveVideoSettingsPage.cpp" line="99"/>
        <source>Default device settings:</source>
        <translation>Výchozí nastavení zařízení:</translation>
    </message>
    <message>
        <location filename="../ui/LiveVideoSettingsPage.cpp" line="100"/>
        <source>Restore</source>
        <translation>Obnovit</translation>
    </message>
</context>
<context>
    <name>pixmira::TRegionPicker</name>
    <message>
        <location filename="../ui/RegionPicker.cpp" line="58"/>
        <source>Autofocus region</source>
        <translation>Oblast automatického ostření</translation>
    </message>
    <message>
        <location filename="../ui/RegionPicker.cpp" line="59"/>
        <source>Drag a new region</source>
        <translation>Vybrat novou oblast tažením</translation>
    </message>
    <message>
        <location filename="../ui/RegionPicker.cpp" line="60"/>
        <source>Reset to the centre</source>
        <translation>Zpět na střed</translation>
    </message>
    <message>
        <location filename="../ui/RegionPicker.cpp" line="111"/>
        <source>Drag the region where autofocus looks (Esc leaves it)</source>
        <translation>Tažením vyberte oblast, kde automatické ostření hledá (Esc ji ponechá)</translation>
    </message>
</context>
<context>
    <name>pixmira::TStandardPage</name>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="67"/>
        <source>Video standard:</source>
        <translation>Video norma:</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="68"/>
        <source>The camera&apos;s output is PAL or NTSC; a standard of the other line count shows no picture.</source>
        <translation>Výstup fotoaparátu je PAL nebo NTSC; norma s jiným počtem řádků nezobrazí žádný obraz.</translation>
    </message>
</context>
<context>
    <name>pixmira::TVideoCapture</name>
    <message>
        <location filename="../ui/VideoCapture.cpp" line="145"/>
        <source>The video device was disconnected.
Connect it and choose &quot;Restore&quot; in the settings.</source>
        <translation>Zařízení pro video bylo odpojeno.
Připojte je a v nastavení zvolte &quot;Obnovit&quot;.</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmDeviceProperties</name>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="384"/>
        <source>%1 Properties</source>
        <translation>Vlastnosti – %1</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="393"/>
        <source>Video Decoder</source>
        <translation>Video dekodér</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="394"/>
        <source>Device Controls</source>
        <translation>Ovládací prvky zařízení</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="397"/>
        <source>Crossbar</source>
        <translation>Crossbar</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="401"/>
        <source>Stream Format</source>
        <translation>Formát proudu</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="405"/>
        <source>Properties</source>
        <translation>Vlastnosti</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="412"/>
        <source>OK</source>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="413"/>
        <source>Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
    <message>
        <location filename="../ui/DeviceDialogs.cpp" line="414"/>
        <source>&amp;Apply</source>
        <translation>&amp;Použít</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmGraphConfig</name>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="117"/>
        <source>Advanced settings</source>
        <translation>Rozšířené nastavení</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="118"/>
        <source>Settings</source>
        <translation>Nastavení</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="119"/>
        <source>OK</source>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="120"/>
        <source>Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="121"/>
        <source>Show dialog</source>
        <translation>Zobrazit dialog</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="122"/>
        <source>Recommended settings for KESTREL VISTAL cameras:</source>
        <translation>Doporučená nastavení pro fotoaparáty KESTREL VISTAL:</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="123"/>
        <source>In Video Capture Filter dialog select video format <byte value="xd"/>
      (for VISTAL cameras select PAL-B)</source>
        <translation>V dialogu Video Capture filter vyberte video normu PAL (PAL-B)</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="125"/>
        <source>In Video Crossbar dialog select video source <byte value="xd"/>
      (Composite In)</source>
        <translation>V dialogu video Crossbar zvolte kompozitní vstup (Composite In)</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="87"/>
        <source>Video Format</source>
        <translation>Formát videa</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="88"/>
        <source>Video Source</source>
        <translation>Zdroj videa</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="89"/>
        <source>Video Display</source>
        <translation>Zobrazení videa</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="90"/>
        <source>Video Capture Filter</source>
        <translation>Filtr snímání videa</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="91"/>
        <source>Video Crossbar</source>
        <translation>Přepínač vstupů videa</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="92"/>
        <source>TV Tuner</source>
        <translation>TV tuner</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="93"/>
        <source>Audio Capture Filter</source>
        <translation>Filtr snímání zvuku</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="94"/>
        <source>Audio Crossbar</source>
        <translation>Přepínač vstupů zvuku</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="95"/>
        <source>TV Audio</source>
        <translation>TV zvuk</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="96"/>
        <source>Video Capture Pin</source>
        <translation>Výstup snímání videa</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="97"/>
        <source>Video Preview Pin</source>
        <translation>Výstup náhledu videa</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="98"/>
        <source>Audio Capture Pin</source>
        <translation>Výstup snímání zvuku</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="99"/>
        <source>Video Compressor</source>
        <translation>Kompresor videa</translation>
    </message>
    <message>
        <location filename="../ui/frmGraphConfig.cpp" line="100"/>
        <source>Audio Compressor</source>
        <translation>Kompresor zvuku</translation>
    </message>
</context>
</TS>
