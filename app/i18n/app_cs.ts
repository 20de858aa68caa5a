<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>pixmira::HelpComponent</name>
    <message>
        <location filename="../ui/HelpComponent.cpp" line="46"/>
        <source>Pixmira PRO - Help</source>
        <translation>Pixmira PRO - Nápověda</translation>
    </message>
</context>
<context>
    <name>pixmira::SettingsAtStart</name>
    <message>
        <location filename="../ui/SettingsAtStartAndExit.cpp" line="22"/>
        <source>The calibration &quot;%1&quot; in %2 holds the magnification %3 with the pixel size %4, which cannot be measured with: it was left out.

A magnification and a pixel size must be positive numbers.</source>
        <translation>Kalibrace „%1“ v souboru %2 obsahuje zvětšení %3 s velikostí pixelu %4, se kterou nelze měřit: byla vynechána.

Zvětšení i velikost pixelu musí být kladná čísla.</translation>
    </message>
</context>
<context>
    <name>pixmira::SettingsAtExit</name>
    <message>
        <location filename="../ui/SettingsAtStartAndExit.cpp" line="25"/>
        <source>The calibrations</source>
        <translation>Kalibrace</translation>
    </message>
    <message>
        <location filename="../ui/SettingsAtStartAndExit.cpp" line="33"/>
        <source>The options</source>
        <translation>Nastavení</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmAbout</name>
    <message>
        <location filename="../ui/AboutDialog.cpp" line="35"/>
        <source>About</source>
        <translation>O programu:</translation>
    </message>
    <message>
        <location filename="../ui/AboutDialog.cpp" line="41"/>
        <source>Image capture, editing and measuring for microscopy</source>
        <translation>Snímání, úprava a měření obrázků z mikroskopu</translation>
    </message>
    <message>
        <location filename="../ui/AboutDialog.cpp" line="43"/>
        <source>Build: </source>
        <translation>Build: </translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmInfo</name>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="20"/>
        <source>Information</source>
        <translation>Informace</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="33"/>
        <source>Name</source>
        <translation>Jméno</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="34"/>
        <source>Size</source>
        <translation>Velikost</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="35"/>
        <source>Width</source>
        <translation>Šířka</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="36"/>
        <source>Height</source>
        <translation>Výška</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="52"/>
        <source>Value range</source>
        <translation>Rozsah hodnot</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="64"/>
        <source>Pixel size</source>
        <translation>Velikost pixelu</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="100"/>
        <source>the file records %1 pixels per %2, which cannot be right: not used for measuring</source>
        <translation>soubor uvádí %1 pixelů na %2, což nemůže být správně: pro měření se nepoužije</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="30"/>
        <source>no finite values</source>
        <translation>žádné konečné hodnoty</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="31"/>
        <source>%1 to %2 (shown from black to white)</source>
        <translation>%1 až %2 (zobrazeno od černé po bílou)</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="37"/>
        <source>Image</source>
        <translation>Obrázek</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="44"/>
        <source>Tag</source>
        <translation>Značka</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="44"/>
        <source>Value</source>
        <translation>Hodnota</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="61"/>
        <location filename="../ui/InfoDialog.cpp" line="62"/>
        <source>%1 pixels</source>
        <translation>%1 bodů</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmPMText</name>
    <message>
        <location filename="../ui/TextDialog.cpp" line="26"/>
        <source>Font</source>
        <translation>Písmo</translation>
    </message>
    <message>
        <location filename="../ui/TextDialog.cpp" line="32"/>
        <source>Change...</source>
        <translation>Změnit...</translation>
    </message>
    <message>
        <location filename="../ui/TextDialog.cpp" line="40"/>
        <source>Cancel</source>
        <translation>Storno</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmPasteFile</name>
    <message>
        <location filename="../ui/PasteFileDialog.cpp" line="16"/>
        <source>Paste from image</source>
        <translation>Vložit ze souboru</translation>
    </message>
    <message>
        <location filename="../ui/PasteFileDialog.cpp" line="18"/>
        <source>Paste mode:</source>
        <translation>Způsob vložení:</translation>
    </message>
    <message>
        <location filename="../ui/PasteFileDialog.cpp" line="22"/>
        <source>paste to the right</source>
        <translation>přilepit obsah schránky vpravo</translation>
    </message>
    <message>
        <location filename="../ui/PasteFileDialog.cpp" line="23"/>
        <source>paste below</source>
        <translation>přilepit obsah schránky dolů</translation>
    </message>
    <message>
        <location filename="../ui/PasteFileDialog.cpp" line="27"/>
        <source>Cancel</source>
        <translation>Storno</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmTwain</name>
    <message>
        <location filename="../ui/MainWindow.cpp" line="54"/>
        <location filename="../ui/MainWindowCommands.cpp" line="61"/>
        <source>Pixmira PRO - Image Editing and Saving</source>
        <translation>Pixmira PRO - Snímání a úprava obrázku</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="109"/>
        <source>&amp;Open</source>
        <translation>&amp;Otevřít</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="111"/>
        <source>&amp;Save</source>
        <translation>&amp;Uložit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="114"/>
        <location filename="../ui/MainWindowCommands.cpp" line="288"/>
        <source>Paste from file</source>
        <translation>Vložit ze souboru</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="115"/>
        <source>Exit</source>
        <translation>Konec</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="119"/>
        <source>&amp;Back</source>
        <translation>&amp;Zpět</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="121"/>
        <source>&amp;Paste</source>
        <translation>&amp;Vložit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="123"/>
        <source>&amp;Copy</source>
        <translation>&amp;Kopírovat</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="126"/>
        <source>Select all</source>
        <translation>Vybrat vše</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="128"/>
        <source>Select</source>
        <translation>Vybrat</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="130"/>
        <source>&amp;Flip</source>
        <translation>&amp;Vertikálně překlopit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="131"/>
        <source>&amp;Mirror</source>
        <translation>&amp;Horizontálně překlopit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="133"/>
        <source>Rotate counter-clockwise</source>
        <translation>Otočit doleva</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="135"/>
        <source>Rotate clockwise</source>
        <translation>Otočit doprava</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="136"/>
        <source>&amp;Crop</source>
        <translation>&amp;Oříznout</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="138"/>
        <source>Information</source>
        <translation>Informace</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="140"/>
        <source>&amp;Preview</source>
        <translation>&amp;Náhled</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="142"/>
        <source>Zoom out</source>
        <translation>Zmenšit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="143"/>
        <source>Zoom all</source>
        <translation>Celý obrázek</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="145"/>
        <source>Original size</source>
        <translation>Skutečná velikost</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="146"/>
        <source>Zoom in</source>
        <translation>Zvětšit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="157"/>
        <source>Draw arrow</source>
        <translation>Kreslit šipku</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="158"/>
        <source>Draw rectangle</source>
        <translation>Kreslit obdélník</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="159"/>
        <source>Draw ellipse</source>
        <translation>Kreslit elipsu</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="160"/>
        <source>Draw freehand</source>
        <translation>Kreslit volně</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="161"/>
        <source>Insert annotation</source>
        <translation>Vložit popisek</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="173"/>
        <source>Restore the original image</source>
        <translation>Obnovit původní </translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="179"/>
        <source>Help</source>
        <translation>Nápověda</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="181"/>
        <source>About...</source>
        <translation>O programu...</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="205"/>
        <source>&amp;File</source>
        <translation>&amp;Soubor</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="216"/>
        <source>&amp;Edit</source>
        <translation>Ú&amp;pravy</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="237"/>
        <source>Effects</source>
        <translation>Efekty</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="243"/>
        <source>&amp;View</source>
        <translation>&amp;Zobrazit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="256"/>
        <source>Measurement</source>
        <translation>Měření</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="266"/>
        <source>Window</source>
        <translation>Okno</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="269"/>
        <source>&amp;Help</source>
        <translation>&amp;Nápověda</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="277"/>
        <source>Main</source>
        <translation>Hlavní</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="588"/>
        <location filename="../ui/MainWindowCommands.cpp" line="144"/>
        <source>Save the image before exit?</source>
        <translation>Uložit obrázek před ukončením?</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCommands.cpp" line="36"/>
        <source>All images (*.jpg *.jpeg *.bmp *.tif *.tiff);;JPEG Images (*.jpg *.jpeg);;TIFF Images (*.tif *.tiff);;Bitmaps (*.bmp)</source>
        <translation>Všechny obrázky (*.jpg *.jpeg *.bmp *.tif *.tiff);;Obrázky JPEG (*.jpg *.jpeg);;Obrázky TIFF (*.tif *.tiff);;Bitmapy (*.bmp)</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCommands.cpp" line="108"/>
        <location filename="../ui/MainWindowCommands.cpp" line="109"/>
        <location filename="../ui/MainWindowView.cpp" line="111"/>
        <location filename="../ui/MainWindowView.cpp" line="112"/>
        <source>%1 pixels</source>
        <translation>%1 bodů</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCommands.cpp" line="130"/>
        <source>Open</source>
        <translation>Otevřít</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCommands.cpp" line="180"/>
        <source>Restoring the original image will erase all drawings and measurements.
<byte value="xd"/>Restore the original image?</source>
        <translation>Obnovení původního obrázku smaže všechny kresby a měření.
<byte value="xd"/>Obnovit původní obrázek?</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCommands.cpp" line="208"/>
        <source>Save image</source>
        <translation>Uložit obrázek</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCommands.cpp" line="272"/>
        <source>Paste clipboard content?</source>
        <translation>Vložit obsah schránky?</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="26"/>
        <source>&amp;Resize</source>
        <translation>&amp;Velikost...</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="27"/>
        <source>Adjust colors</source>
        <translation>Upravit barvy</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="29"/>
        <source>Adjust Brightness/Contrast</source>
        <translation>Upravit jas/kontrast</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="39"/>
        <source>Blur</source>
        <translation>Rozostřit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="40"/>
        <source>Sharpen</source>
        <translation>Zostřit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="41"/>
        <source>Negative</source>
        <translation>Negativ</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="42"/>
        <source>Greyscale</source>
        <translation>Černobílá</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="52"/>
        <source>Print setup...</source>
        <translation>Nastavení tisku...</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="53"/>
        <source>&amp;Print...</source>
        <translation>&amp;Tisk...</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowTools.cpp" line="129"/>
        <source>Drawing</source>
        <translation>Kreslení</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowTools.cpp" line="145"/>
        <source>Drawing colour and line width</source>
        <translation>Barva a šířka čáry</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowTools.cpp" line="176"/>
        <source>Font color</source>
        <translation>Barva písma</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowView.cpp" line="61"/>
        <source>Zoom: %1%</source>
        <translation>Zoom: %1%</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="44"/>
        <source>Measure a dimension</source>
        <translation>Měřit vzdálenost</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="47"/>
        <source>Insert a scalebar</source>
        <translation>Vložit měřítko</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="49"/>
        <source>Color of line segments</source>
        <translation>Barva měřících úseček</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="50"/>
        <source>Save results</source>
        <translation>Uložit výsledky</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="52"/>
        <source>Clear results</source>
        <translation>Smazat výsledky</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="54"/>
        <source>Calibration manager</source>
        <translation>Kalibrace</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="57"/>
        <source>Show/hide results</source>
        <translation>Zobrazit/skrýt výsledky</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="59"/>
        <source>Show results</source>
        <translation>Zobrazit výsledky</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="60"/>
        <source>Show measurement sheet</source>
        <translation>Zobrazit tabulku naměřených hodnot</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="62"/>
        <source>Restore layout</source>
        <translation>Obnovit rozložení</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="63"/>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="65"/>
        <source>Confirm calibration</source>
        <translation>Potvrdit kalibraci</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="66"/>
        <source>Cancel</source>
        <translation>Storno</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="68"/>
        <source>Cancel calibration</source>
        <translation>Zrušit kalibraci</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="74"/>
        <source> Magnification: </source>
        <translation> Zvětšení: </translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="90"/>
        <location filename="../ui/MainWindowMeasure.cpp" line="95"/>
        <source>Calibration</source>
        <translation>Kalibrace</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="145"/>
        <source>Measurement results</source>
        <translation>Výsledky měření</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="198"/>
        <source>Changing the magnification will restore the original image.
<byte value="xd"/>Change active magnification?</source>
        <translation>Změna zvětšení obnoví původní obrázek.
<byte value="xd"/>Změnit aktivní zvětšení?</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="337"/>
        <source>Save measurement results?</source>
        <translation>Uložit výsledky měření?</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCapture.cpp" line="17"/>
        <location filename="../ui/MainWindowCapture.cpp" line="19"/>
        <source>Capture</source>
        <translation>Nasnímat</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCapture.cpp" line="20"/>
        <source>Recapture</source>
        <translation>Znovu nasnímat</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCommands.cpp" line="43"/>
        <source>TIFF (lossless, calibrated) (*.tif *.tiff)</source>
        <translation>TIFF (bezeztrátový, kalibrovaný) (*.tif *.tiff)</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCommands.cpp" line="282"/>
        <source>The image was not saved: &quot;%1&quot; is neither a JPEG (.jpg, .jpeg) nor a TIFF (.tif, .tiff) file name.</source>
        <translation>Obrázek nebyl uložen: &quot;%1&quot; není název souboru JPEG (.jpg, .jpeg) ani TIFF (.tif, .tiff).</translation>
    </message>
    <message>
        <source>The image was saved as captured, but without its pixel size: %1</source>
        <translation>Obrázek byl uložen tak, jak byl nasnímán, ale bez velikosti pixelu: %1</translation>
    </message>
    <message>
        <source>Save image as captured: the camera&apos;s picture data unchanged, the pixel size added to its EXIF data</source>
        <translation>Uložit obrázek tak, jak byl nasnímán: obrazová data fotoaparátu beze změny, velikost pixelu doplněna do jeho údajů EXIF</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="207"/>
        <source>From file</source>
        <translation>Ze souboru</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="219"/>
        <source>Pixel size from file: %1 µm</source>
        <translation>Velikost pixelu ze souboru: %1 µm</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowMeasure.cpp" line="130"/>
        <source>Not calibrated for this zoom</source>
        <translation>Nekalibrováno pro tento zoom</translation>
    </message>
</context>
<context>
    <name>pixmira::main</name>
    <message>
        <location filename="../main.cpp" line="144"/>
        <source>Pixmira PRO program is already running</source>
        <translation>Program Pixmira PRO už je spuštěn</translation>
    </message>
    <message>
        <location filename="../main.cpp" line="216"/>
        <source>The camera profiles</source>
        <translation>Profily fotoaparátu</translation>
    </message>
</context>
</TS>
